// Writes a JPEG XL of a shape the memory test asks for, made by libjxl's encoder.
// Usage: jxl-picture FILE [side=N] [layer=N] [alpha=1] [extra=N] [frames=N]
#include "JxlPictures.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

// Exits with 2 when no file is named, with 1 and a message on standard error when a setting, the
// encoding or the writing fails, and with 0 otherwise.
int main(int argc, char** argv) {
    using kromatex::testing::JxlShape;
    if (argc < 2) {
        std::fputs("usage: jxl-picture FILE [side=N] [layer=N] [alpha=1] [extra=N] [frames=N]\n",
                   stderr);
        return 2;
    }
    JxlShape shape;
    try {
        // Settings may come in any order, and a repeated one takes its last value.
        for (int k = 2; k < argc; ++k) {
            const std::string argument = argv[k];
            const auto equals = argument.find('=');
            const std::string name = argument.substr(0, equals);
            // "side=128" gives the name "side" and the value 128. Without "=", npos + 1 wraps to 0
            // and the whole argument is parsed: "side" throws as no number, and "64" fails below
            // as an unknown name.
            const unsigned long value = std::stoul(argument.substr(equals + 1));
            if (name == "side")
                shape.side = static_cast<std::uint32_t>(value);
            else if (name == "layer")
                shape.layer = static_cast<std::uint32_t>(value);
            else if (name == "alpha")
                shape.alpha = value != 0;
            else if (name == "extra")
                shape.extra = static_cast<std::uint32_t>(value);
            else if (name == "frames")
                shape.frames = value;
            else
                throw std::invalid_argument("no such setting: " + name);
        }
        // Encoded before the file is opened, so a refused shape leaves an existing file untouched.
        const auto file = kromatex::testing::jxlPicture(shape);
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        // Also catches a file that did not open, since the stream stays failed through the write.
        if (!out) throw std::runtime_error("cannot write the file");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "jxl-picture: %s\n", error.what());
        return 1;
    }
    return 0;
}
