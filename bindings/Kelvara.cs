// Kelvara's repeatedMedian for C# hosts (.NET and Mono).
//
// "kelvara" resolves to Kelvara.dll on Windows and to libkelvara.so on
// Linux. The default calling convention (Winapi) is __stdcall on 32-bit
// Windows, as the DLL expects, and the platform's C convention elsewhere.
// The samples array is pinned for the call and only read; the library never
// reads past the count it is given, so a count beyond the array is refused
// here, before the call.
using System;
using System.IO;
using System.Runtime.InteropServices;

public static class Kelvara
{
    [DllImport("kelvara", EntryPoint = "repeatedMedian", ExactSpelling = true)]
    private static extern double RepeatedMedianCall(double[] samples, int fromEnd,
        int windowSize, int sampleCount, int startPosition);

    // The slope of the window over the whole array (sampleCount = its length);
    // a null array is a rejected call (+0.0), as in the library.
    public static double RepeatedMedian(double[] samples, int fromEnd,
        int windowSize, int startPosition)
    {
        int count = samples == null ? 0 : samples.Length;
        return RepeatedMedianCall(samples, fromEnd, windowSize, count, startPosition);
    }

    // The same over the first sampleCount elements; throws
    // ArgumentOutOfRangeException when sampleCount exceeds the array.
    public static double RepeatedMedian(double[] samples, int fromEnd,
        int windowSize, int sampleCount, int startPosition)
    {
        if (samples != null && sampleCount > samples.Length)
            throw new ArgumentOutOfRangeException("sampleCount", sampleCount,
                "more than the " + samples.Length + " samples of the array");
        return RepeatedMedianCall(samples, fromEnd, windowSize, sampleCount, startPosition);
    }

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
