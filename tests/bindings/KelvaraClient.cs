// A C# host of the shipped library through bindings/Kelvara.cs: documented
// results, a rejected call's +0.0, the host's array left as it was. Exits
// with the number of failed checks.
using System;

public static class KelvaraClient
{
    static int failures;

    static void Check(string name, double got, double expected)
    {
        bool same = BitConverter.DoubleToInt64Bits(got) == BitConverter.DoubleToInt64Bits(expected);
        Console.WriteLine("{0}: {1} {2}", same ? "ok" : "FAILED", name, got.ToString("R"));
        if (!same) failures++;
    }

    public static int Main()
    {
        double[] worked = {3, 2, 0, 9, 9, 9};
        Check("worked example", Kelvara.RepeatedMedian(worked, 0, 3, 6, 0), 1.5);
        double[] reversed = {9, 9, 9, 0, 2, 3};
        Check("front at the end", Kelvara.RepeatedMedian(reversed, 1, 3, 6, 0), 1.5);

        // 10 + 2k with one gross outlier: the slope per step towards the front.
        double[] line = {10, 12, 14, 1e6, 18, 20, 22, 24};
        Check("outlier ignored", Kelvara.RepeatedMedian(line, 0, 7, line.Length, 0), -2.0);
        Check("outlier ignored, front at the end",
            Kelvara.RepeatedMedian(line, 1, 7, line.Length, 0), 2.0);
        Check("later start", Kelvara.RepeatedMedian(line, 1, 4, line.Length, 3), 2.0);
        Check("rejected: window as long as the array",
            Kelvara.RepeatedMedian(line, 0, 8, line.Length, 0), 0.0);
        Check("rejected: five samples", Kelvara.RepeatedMedian(line, 0, 2, 5, 0), 0.0);
        Check("rejected: null samples", Kelvara.RepeatedMedian(null, 0, 3, 6, 0), 0.0);
        Check("array unchanged", line[3], 1e6);

        // The count taken from the array, and a count beyond it refused.
        Check("whole array", Kelvara.RepeatedMedian(line, 1, 7, 0), 2.0);
        Check("whole array, null", Kelvara.RepeatedMedian(null, 1, 3, 0), 0.0);
        try
        {
            Kelvara.RepeatedMedian(line, 0, 3, 1000000, 0);
            Check("count beyond the array refused", 0.0, 1.0);
        }
        catch (ArgumentOutOfRangeException)
        {
            Check("count beyond the array refused", 1.0, 1.0);
        }

        Console.WriteLine("{0} failed", failures);
        return failures;
    }
}
