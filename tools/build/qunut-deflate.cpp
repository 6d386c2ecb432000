// Build-time tool: deflates one chapter document into its stored zlib stream.
// usage: qunut-deflate INPUT OUTPUT
// Level 9 with the default 32 KB window gives the header 0x78 0xDA; the Adler-32 trailer is the
// last thing written, so the stored item ends exactly with it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qunut-deflate INPUT OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qunut-deflate: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<unsigned char> input((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());

    z_stream zs {};
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fprintf(stderr, "qunut-deflate: deflateInit2 failed\n");
        return 1;
    }
    std::vector<unsigned char> output(deflateBound(&zs, uLong(input.size())));
    zs.next_in = const_cast<unsigned char*>(input.data());
    zs.avail_in = uInt(input.size());
    zs.next_out = output.data();
    zs.avail_out = uInt(output.size());
    const int rc = deflate(&zs, Z_FINISH);
    const std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        std::fprintf(stderr, "qunut-deflate: deflate failed (%d)\n", rc);
        return 1;
    }

    // Written beside the target and renamed, so an interrupted build never leaves half a stream.
    const std::string temp = std::string(argv[2]) + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(output.data()), std::streamsize(produced));
        if (!out) {
            std::fprintf(stderr, "qunut-deflate: cannot write %s\n", temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "qunut-deflate: cannot rename %s\n", temp.c_str());
        return 1;
    }
    return 0;
}
