// Foundations: the line printer and its two reporters (also from several threads), the
// insist report, and the guard against uncreated and destroyed objects.
#include <gtest/gtest.h>
#include <string.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kx_Component.h"
#include "kx_TestClient.h"
#include "print_capture.h"
#include "test_port.h"

#define KX_UNIT "insist_probe"
#include "insist.h"

using namespace kxtest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A library-style operation with one insist check, all on one line so that the line of
// the check is known.
static const int PROBE_LINE = __LINE__; static const char *probe(const char *p) { insist(p != 0); return p; }

TEST(Insist, ReportsUnitAndLineOnceAndReturnsTheFailureValue) {
    PrintCapture printed;
    EXPECT_EQ(nullptr, probe(nullptr));
    ASSERT_EQ(1u, printed.lines().size());
    EXPECT_EQ("insist_probe:" + std::to_string(PROBE_LINE), printed.lines()[0]);
    EXPECT_TRUE(isInsistReport(printed.lines()[0], "insist_probe"));
    printed.clear();
    EXPECT_STREQ("x", probe("x"));
    EXPECT_TRUE(printed.lines().empty());
}

TEST(Component, InitializeWithNullPrinterSaysSoAndSilencesTheLibrary) {
    PrintCapture printed;  // puts the test's printer back afterwards
    CaptureStdout();
    kx_Component::initialize(nullptr);
    kx_Component::printFormat("dropped %d", 1);
    kx_Component::printInsist("dropped %d", 2);
    EXPECT_EQ("kx_Component::initialize: programer error. no printLineFunction\n",
              GetCapturedStdout());
    EXPECT_TRUE(printed.lines().empty());
}

TEST(Component, ConstructionBeforeInitializeWarnsOncePerObjectWhichStillWorks) {
    PrintCapture printed;
    kx_Component::printLineFunction = nullptr;
    CaptureStdout();
    {
        kx_Component plain;
        kx_TestClient client;
        EXPECT_EQ(1, client.close());
        EXPECT_EQ(0, client.getUptime());  // its insist report goes nowhere
    }
    EXPECT_EQ("Programmer error.\nkx_Component::initialize() not called.\n"
              "Programmer error.\nkx_Component::initialize() not called.\n",
              GetCapturedStdout());
    EXPECT_TRUE(printed.lines().empty());
}

TEST(Component, FreshObjectIsValidAndSilent) {
    PrintCapture printed;
    kx_Component plain;
    kx_TestClient client;
    EXPECT_EQ(1, plain.validComponent());
    EXPECT_EQ(1, client.validComponent());
    EXPECT_TRUE(printed.lines().empty());
}

// Calls on memory that holds no live object, which is exactly what the guard is there to
// report. UndefinedBehaviorSanitizer's vptr check would stop these calls before the
// guard could speak, so these two helpers alone are exempt from it.
__attribute__((no_sanitize("vptr"))) int validityOf(kx_Component *notAnObject) {
    return notAnObject->validComponent();
}
// The qualified call runs kx_Component's destructor without looking up the virtual one:
// a sanitizer build clears the table pointer of a destroyed object.
__attribute__((no_sanitize("vptr"))) void destroyAgain(kx_Component *destroyed) {
    destroyed->kx_Component::~kx_Component();
}

const char *const UNCREATED = "kx_Component::validComponent: programmer error. using uncreated object.";
const char *const DESTROYED = "kx_Component::validComponent: programmer error. using destroyed object.";

// LIBRARY BUG (kept failing on purpose): with optimisation GCC drops the destructor's
// "destroyed++" as a store to an object whose lifetime is ending (-flifetime-dse), so a
// destroyed object is never reported. It passes when lib/ is built with
// -fno-lifetime-dse or writes the count through a volatile access.
TEST(Component, DestroyedObjectIsReportedButStillAnswersOne) {
    PrintCapture printed;
    alignas(kx_Component) unsigned char storage[sizeof(kx_Component)];
    kx_Component *object = new (storage) kx_Component;
    object->~kx_Component();
    EXPECT_TRUE(printed.lines().empty());  // the first destruction is fine
    EXPECT_EQ(1, validityOf(object));
    destroyAgain(object);  // destroyed twice: its own check reports too
    EXPECT_EQ(std::vector<std::string>({DESTROYED, DESTROYED}), printed.lines());
}

TEST(Component, UncreatedObjectIsReported) {
    struct Case {
        unsigned char fill;
        std::vector<std::string> reports;
    } cases[] = {
        {0x00, {UNCREATED}},             // never constructed, never destroyed
        {0xff, {UNCREATED, DESTROYED}},  // both reports from one call, in this order
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "memory filled with " << (int)c.fill);
        PrintCapture printed;
        alignas(kx_Component) unsigned char storage[sizeof(kx_Component)];
        memset(storage, c.fill, sizeof storage);
        EXPECT_EQ(1, validityOf(reinterpret_cast<kx_Component *>(storage)));
        EXPECT_EQ(c.reports, printed.lines());
    }
}

TEST(Component, ReportsAreCutTo1999CharactersInOneCall) {
    struct Case {
        void (*report)(const char *, ...);
        size_t length;
        size_t printed;
    } cases[] = {
        {kx_Component::printFormat, 1999, 1999},
        {kx_Component::printFormat, 2000, 1999},
        {kx_Component::printFormat, 100000, 1999},
        {kx_Component::printInsist, 1999, 1999},
        {kx_Component::printInsist, 5000, 1999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << c.length << " characters");
        PrintCapture printed;
        std::string text(c.length, 'm');
        text[0] = 'A';
        c.report("%s", text.c_str());
        ASSERT_EQ(1u, printed.lines().size());
        EXPECT_EQ(text.substr(0, c.printed), printed.lines()[0]);
    }
}

TEST(Component, NullFormatPrintsNothing) {
    PrintCapture printed;
    const char *none = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"  // a null format is the case under test
    kx_Component::printFormat(none);
    kx_Component::printInsist(none);
#pragma GCC diagnostic pop
    EXPECT_TRUE(printed.lines().empty());
}

// A printer that, while it holds the first message, has the other reporter format a
// second one, then records whether the first text was still intact.
void (*nestedReporter)(const char *, ...);
std::string firstSeen, firstAfterNested;
int nestedCalls;

void nestingPrinter(char *line) {
    if (nestedCalls++ > 0)
        return;
    firstSeen = line;
    nestedReporter("inner %d", 2);
    firstAfterNested = line;
}

TEST(Component, FormatAndInsistBuffersAreSeparate) {
    struct Case {
        void (*outer)(const char *, ...);
        void (*inner)(const char *, ...);
    } cases[] = {
        {kx_Component::printFormat, kx_Component::printInsist},
        {kx_Component::printInsist, kx_Component::printFormat},
    };
    for (const Case &c : cases) {
        PrintCapture restore;
        kx_Component::initialize(nestingPrinter);
        nestedReporter = c.inner;
        nestedCalls = 0;
        c.outer("outer %d", 1);
        EXPECT_EQ(2, nestedCalls);
        EXPECT_EQ("outer 1", firstSeen);
        EXPECT_EQ("outer 1", firstAfterNested);
    }
}

// Reporters in several threads at once: each thread's printer receives its own texts,
// whole, whatever the other threads print meanwhile.
thread_local std::vector<std::string> threadLines;

void printIntoThreadLines(char *line) { threadLines.push_back(line); }

TEST(Component, ThreadsReportSideBySide) {
    const int threads = 4, reports = 2000;
    PrintCapture restore;
    kx_Component::initialize(printIntoThreadLines);
    std::vector<int> intact(threads, 0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; t++)
        running.emplace_back([t, &intact] {
            std::string text(1500, (char)('a' + t));
            void (*report)(const char *, ...) =
                t % 2 ? kx_Component::printInsist : kx_Component::printFormat;
            for (int k = 0; k < reports; k++)
                report("%d %s", t, text.c_str());
            std::string expected = std::to_string(t) + " " + text;
            for (const std::string &line : threadLines)
                intact[t] += line == expected;
        });
    for (std::thread &thread : running)
        thread.join();
    EXPECT_EQ(std::vector<int>(threads, reports), intact);
}

}  // namespace
