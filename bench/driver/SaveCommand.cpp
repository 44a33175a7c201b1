#include "Commands.h"

#include "core/text/TextFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace varomel::bench {
namespace {

// Saves the text of TEXT into FILE as the editor saves it (UTF-8, line feeds), over whatever FILE
// holds now.
int save(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("save: give the file to save and a file holding its new text");
    std::ifstream in(args[1], std::ios::binary);
    if (!in) throw std::runtime_error("save: cannot read " + args[1]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TextFile::save(text, args[0], TextEncodingKind::utf8, LineEnding::lf, std::nullopt);
    std::printf("bytes=%zu\n", text.size());
    return 0;
}

Register saveCommand({"save", "FILE TEXT", save});

}  // namespace
}  // namespace varomel::bench
