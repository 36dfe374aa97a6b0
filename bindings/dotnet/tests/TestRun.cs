// A small test runner: each test is a method; a failed check throws, the
// run goes on with the next test, and the closing line counts them.
using System;
using System.Collections.Generic;

namespace ZelMp4.Tests
{
    sealed class CheckFailed : Exception
    {
        public CheckFailed(string message) : base(message)
        {
        }
    }

    static class Check
    {
        public static void That(bool condition, string what)
        {
            if (!condition)
                throw new CheckFailed(what);
        }

        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
                throw new CheckFailed(what + ": expected " + Show(expected) + ", got " + Show(actual));
        }

        public static void Bytes(byte[] expected, byte[] actual, string what)
        {
            That(actual != null && expected.Length == actual.Length,
                 what + ": length " + (actual == null ? -1 : actual.Length) + ", expected " +
                     expected.Length);
            for (int i = 0; i < expected.Length; ++i)
                That(expected[i] == actual[i], what + ": byte " + i + " differs");
        }

        // The call fails with this status, as an exception of class E.
        public static ZelMp4Exception Fails<E>(Status status, Action call, string what)
            where E : ZelMp4Exception
        {
            try
            {
                call();
            }
            catch (ZelMp4Exception e)
            {
                Equal(status, e.Status, what + ": status");
                That(e is E, what + ": " + e.GetType().Name + " is no " + typeof(E).Name);
                Equal(Library.StatusMessage(status), e.StatusText, what + ": status text");
                That(e.Message.StartsWith(e.StatusText, StringComparison.Ordinal),
                     what + ": message " + e.Message);
                return e;
            }
            throw new CheckFailed(what + ": no exception, expected " + status);
        }

        static string Show<T>(T value)
        {
            return value == null ? "null" : "\"" + value + "\"";
        }
    }

    static class Runner
    {
        public static int Run(IList<KeyValuePair<string, Action>> tests)
        {
            int passed = 0, failed = 0;
            foreach (var test in tests)
            {
                try
                {
                    test.Value();
                    ++passed;
                    Console.WriteLine("PASS " + test.Key);
                }
                catch (Exception e)
                {
                    ++failed;
                    Console.WriteLine("FAIL " + test.Key + ": " +
                                      (e is CheckFailed ? e.Message : e.ToString()));
                }
            }
            Console.WriteLine(passed + " passed, " + failed + " failed");
            return failed == 0 ? 0 : 1;
        }
    }
}
