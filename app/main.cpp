#include <cstdio>
#include <cstring>

// The window comes with the shell; until then the program says what it is and what it can do.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: tabulon [file | SAFEMODE]\n");
            return 0;
        }
    }
    std::printf("Tabulon %s: the spreadsheet engine is built; the main window is not yet.\n", "0.1");
    return 0;
}
