// The text exposition writer: HELP and TYPE once per family, label values escaped and
// made UTF-8, integers exact to the last of 64 bits, floating-point values that read back
// the same; and the UTF-8 repair itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text_format.h"
#include "utf8.h"

TEST(TextFormat, FamiliesSamplesAndEscapes) {
    const MetricFamily counter = {"kx_test_total", MetricType::counter, "Counts \\ things\nhere."};
    const MetricFamily gauge = {"kx_test_value", MetricType::gauge, "A value."};
    TextWriter out;
    out.family(counter);
    out.sample({{"port", "0"}}, std::numeric_limits<uint64_t>::max());
    out.sample({{"port", "1"}}, (uint64_t(1) << 32) + 5);
    out.family(gauge);
    out.sample({}, int64_t(-2147483648LL));
    out.sample({{"text", "a\"b\\c\nd"}, {"bytes", "ok \xff\xc3\xa9"}}, 1);
    out.sample({{"kind", "fraction"}}, 0.25);
    out.sample({{"kind", "nan"}}, std::nan(""));
    out.sample({{"kind", "inf"}}, -std::numeric_limits<double>::infinity());
    EXPECT_EQ("# HELP kx_test_total Counts \\\\ things\\nhere.\n"
              "# TYPE kx_test_total counter\n"
              "kx_test_total{port=\"0\"} 18446744073709551615\n"
              "kx_test_total{port=\"1\"} 4294967301\n"
              "# HELP kx_test_value A value.\n"
              "# TYPE kx_test_value gauge\n"
              "kx_test_value -2147483648\n"
              "kx_test_value{text=\"a\\\"b\\\\c\\nd\",bytes=\"ok \xef\xbf\xbd\xc3\xa9\"} 1\n"
              "kx_test_value{kind=\"fraction\"} 0.25\n"
              "kx_test_value{kind=\"nan\"} NaN\n"
              "kx_test_value{kind=\"inf\"} -Inf\n",
              out.text());
}

TEST(TextFormat, FloatingPointValuesReadBackTheSame) {
    for (double value : {0.0, 1.0, 0.1, 2.000577142, 1797435649.0309386, 1e-7, 1e300}) {
        std::string text = sampleValue(value);
        EXPECT_EQ(value, strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(Utf8, EveryMalformedByteBecomesOneReplacementCharacter) {
    const std::string r = "\xef\xbf\xbd";
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"\x80x", r + "x"},                    // a continuation byte without a lead
        {"\xc0\x80", r + r},                   // an overlong NUL
        {"\xe0\x80\xaf", r + r + r},           // an overlong slash
        {"\xed\xa0\x80", r + r + r},           // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
        {"ab\xe2\x82", "ab" + r + r},          // cut at the end
        {"\xe2\x82x", r + r + "x"},            // cut by an ASCII byte
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, validUtf8(c.in)) << c.in;
}
