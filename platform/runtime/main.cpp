// What a Windows C runtime does for a GUI program: WinMain gets the instance, no previous
// instance, the command line without the program's name, and SW_SHOWDEFAULT.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Its address stands for the program's instance, as a module's base address does on Windows.
const char instanceMarker = 0;

std::vector<char> commandLineAfterProgramName(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line.push_back(' ');
        }
        line += argv[i];
    }
    return std::vector<char>(line.c_str(), line.c_str() + line.size() + 1);
}

} // namespace

int main(int argc, char** argv) {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&instanceMarker));
    std::vector<char> commandLine = commandLineAfterProgramName(argc, argv);
    return WinMain(instance, nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
