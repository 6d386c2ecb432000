target_link_libraries(qunut-content PRIVATE
  qunut_content
  qunut_rtf
  qunut_search
)
