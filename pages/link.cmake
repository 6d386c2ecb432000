# The viewer window is written on the toolkit and extracts its pages from the stored content.
target_link_libraries(qunut_pages PUBLIC qunut_toolkit qunut_content)
