// The module's own load entry: the DLL links no C runtime, so nothing runs
// at load but this. It has nothing to set up or tear down and answers every
// notification (process and thread attach and detach) with success.
#include <windows.h>

extern "C" BOOL WINAPI kelvaraLoadEntry(HINSTANCE /*module*/, DWORD /*reason*/,
                                        LPVOID /*reserved*/) {
    return TRUE;
}
