// The defaults every libFuzzer program of ours runs with; its command line and ASAN_OPTIONS still
// have the last word.
#include <vector>

// Minutes of small inputs free millions of blocks. The default quarantine (256 MB) holds them all,
// and the stacks of allocations made inside libraries built without frame pointers unwind into
// frames that differ from run to run, so each run adds stacks to the sanitizer's store. A 16 MB
// quarantine still catches a use after free within one input; three frames name the allocating
// code and stay the same from run to run.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=3"; }

#ifdef TABULON_FUZZ_MAX_LEN
#define TABULON_TEXT_OF(x) #x
#define TABULON_TEXT(x) TABULON_TEXT_OF(x)

// Inputs larger than the largest seed, which libFuzzer would otherwise take as the limit. The
// flags are read after this, and a later flag wins: the default goes first.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static char maxLen[] = "-max_len=" TABULON_TEXT(TABULON_FUZZ_MAX_LEN);
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, maxLen);
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}
#endif
