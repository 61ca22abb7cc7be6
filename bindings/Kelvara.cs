// Kelvara's repeatedMedian for C# hosts (.NET and Mono).
//
// "kelvara" resolves to Kelvara.dll on Windows and to libkelvara.so on
// Linux. The default calling convention (Winapi) is __stdcall on 32-bit
// Windows, as the DLL expects, and the platform's C convention elsewhere.
// The samples array is pinned for the call and only read.
using System;
using System.IO;
using System.Runtime.InteropServices;

public static class Kelvara
{
    [DllImport("kelvara", EntryPoint = "repeatedMedian", ExactSpelling = true)]
    public static extern double RepeatedMedian(double[] samples, int fromEnd,
        int windowSize, int sampleCount, int startPosition);

    [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
    private static extern IntPtr LoadLibraryW(string path);

    // On Windows, loads the DLL that matches the process, x86\Kelvara.dll or
    // x64\Kelvara.dll beside the program, before the first call binds to it.
    static Kelvara()
    {
        if (Environment.OSVersion.Platform != PlatformID.Win32NT) return;
        string path = Path.Combine(AppDomain.CurrentDomain.BaseDirectory,
            Environment.Is64BitProcess ? "x64" : "x86", "Kelvara.dll");
        if (File.Exists(path) && LoadLibraryW(path) == IntPtr.Zero)
            throw new DllNotFoundException(path + ": error " + Marshal.GetLastWin32Error());
    }
}
