// Started by the platform tests as a new process: writes its arguments, one a line, into a
// file named after its own program file plus ".ran", so the test sees that it really ran
// and with what.
#include <cstdio>
#include <string>

#ifdef _WIN32
 #include <windows.h>
#else
 #include <climits>
 #include <unistd.h>
#endif

int main (int argc, char** argv)
{
#ifdef _WIN32
    wchar_t self[MAX_PATH + 1] = {};
    if (GetModuleFileNameW (nullptr, self, MAX_PATH) == 0)
        return 1;
    std::wstring marker = std::wstring (self) + L".ran";
    FILE* out = _wfopen (marker.c_str(), L"wb");
#else
    char self[PATH_MAX + 1] = {};
    const auto length = readlink ("/proc/self/exe", self, PATH_MAX);
    if (length <= 0)
        return 1;
    self[length] = 0;
    std::string marker = std::string (self) + ".ran";
    FILE* out = std::fopen (marker.c_str(), "wb");
#endif
    if (out == nullptr)
        return 1;
    std::fprintf (out, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf (out, "%s\n", argv[i]);
    std::fclose (out);
    return 0;
}
