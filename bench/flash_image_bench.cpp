// Times reading S3 flash images with kx_Flashburn::getImage, beside objcopy and srec_cat
// converting the same file to binary. Every contender runs in a child process of its own,
// so its peak memory is its own; the best of the runs counts, in elapsed and in processor
// seconds (user and system: what the reader itself costs, even on a busy machine). The
// binaries are compared, so a fast wrong reader would show.
//
//   flash_image_bench compare <image.s3> <load-address> <runs> <work-dir>
//       getImage, objcopy and srec_cat: a table and the ratios
//   flash_image_bench scale <image.s3> <runs> <work-dir>
//       getImage alone: one line "bytes seconds cpu-seconds peak-KiB growth-KiB", the
//       seconds those of the getImage call itself (without starting the child and
//       writing the binary out)
//
// Growth is how far the reading child's resident memory rose above what it held before
// getImage: the image block and everything the reader used on the way.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kx_Flashburn.h"

static void silent(char *) {}

struct Measure {
    double seconds = 1e30;
    double cpuSeconds = 1e30;
    long peakKiB = 0;
    long growthKiB = 0;
    double callSeconds = 1e30;  // the getImage call alone
    double callCpuSeconds = 1e30;
};

static double clockSeconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static double now() { return clockSeconds(CLOCK_MONOTONIC); }

// A "Name:   N kB" figure of /proc/self/status, in KiB; 0 when missing.
static long statusKiB(const char *name) {
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = 0;
    size_t length = strlen(name);
    while (status != 0 && fgets(line, sizeof line, status) != 0)
        if (strncmp(line, name, length) == 0 && line[length] == ':')
            kib = atol(line + length + 1);
    if (status != 0)
        fclose(status);
    return kib;
}

// Reads the image with the library and writes its bytes to output, then to
// output.figures the resident memory before reading and at its peak, and the elapsed and
// processor seconds of the getImage call. Runs in the child.
static int readWithLibrary(const char *input, const char *output) {
    kx_Component::initialize(silent);
    long before = statusKiB("VmRSS");
    kx_Flashburn flashburn(0);
    char *image = 0;
    unsigned start = 0;
    double begin = now(), cpuBegin = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    int size = flashburn.getImage(input, &image, &start);
    double seconds = now() - begin, cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBegin;
    long peak = statusKiB("VmHWM");
    if (size == 0)
        return 1;
    FILE *out = fopen(output, "wb");
    int ok = out != 0 && fwrite(image, 1, (size_t)size, out) == (size_t)size;
    if (out != 0)
        fclose(out);
    free(image);
    FILE *figures = fopen((std::string(output) + ".figures").c_str(), "w");
    if (figures == 0)
        return 1;
    fprintf(figures, "%ld %ld %.6f %.6f\n", before, peak, seconds, cpu);
    fclose(figures);
    return ok ? 0 : 1;
}

// Adds what the library's child wrote about itself to best.
static void takeLibraryFigures(const std::string &path, Measure *best) {
    long before, peak;
    double seconds, cpu;
    FILE *figures = fopen(path.c_str(), "r");
    if (figures == 0)
        return;
    if (fscanf(figures, "%ld %ld %lf %lf", &before, &peak, &seconds, &cpu) == 4) {
        if (peak - before > best->growthKiB)
            best->growthKiB = peak - before;
        if (seconds < best->callSeconds)
            best->callSeconds = seconds;
        if (cpu < best->callCpuSeconds)
            best->callCpuSeconds = cpu;
    }
    fclose(figures);
}

// Runs one contender in a child: the library when command is empty, else the command.
static int runOnce(const std::vector<std::string> &command, const char *input,
                   const std::string &output, Measure *best) {
    double begin = now();
    pid_t child = fork();
    if (child == 0) {
        if (command.empty())
            _exit(readWithLibrary(input, output.c_str()));
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back((char *)word.c_str());
        argv.push_back(0);
        if (freopen("/dev/null", "w", stderr) == 0)  // srec_cat warns of the missing header
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 0;
    double seconds = now() - begin;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    if (seconds < best->seconds)
        best->seconds = seconds;
    if (cpu < best->cpuSeconds)
        best->cpuSeconds = cpu;
    if (usage.ru_maxrss > best->peakKiB)
        best->peakKiB = usage.ru_maxrss;
    if (command.empty())
        takeLibraryFigures(output + ".figures", best);
    return 1;
}

static std::string readAll(const std::string &path) {
    std::string data;
    FILE *in = fopen(path.c_str(), "rb");
    char chunk[65536];
    for (size_t n; in != 0 && (n = fread(chunk, 1, sizeof chunk, in)) > 0;)
        data.append(chunk, n);
    if (in != 0)
        fclose(in);
    return data;
}

struct Contender {
    const char *name;
    std::vector<std::string> command;
    std::string output;
    Measure best;
};

static int compare(const char *input, const std::string &base, int runs, const std::string &work) {
    Contender contenders[] = {
        {"kx_Flashburn::getImage", {}, work + "/kx.bin", {}},
        {"objcopy -I srec -O binary",
         {"objcopy", "-I", "srec", "-O", "binary", input, work + "/objcopy.bin"},
         work + "/objcopy.bin", {}},
        // srec_cat writes each byte at its address: the offset brings the image to 0.
        {"srec_cat -o ... -binary",
         {"srec_cat", input, "-motorola", "-offset", "-" + base, "-o", work + "/srec_cat.bin",
          "-binary"},
         work + "/srec_cat.bin", {}},
    };
    for (int run = 0; run < runs; run++)
        for (Contender &c : contenders)
            if (!runOnce(c.command, input, c.output, &c.best)) {
                fprintf(stderr, "%s failed\n", c.name);
                return 1;
            }
    std::string reference = readAll(contenders[0].output);
    for (const Contender &c : contenders)
        if (readAll(c.output) != reference) {
            fprintf(stderr, "%s produced other bytes than kx_Flashburn::getImage\n", c.name);
            return 1;
        }
    printf("%-28s %9s %9s %10s\n", "reader (best of runs)", "seconds", "cpu s", "peak MiB");
    for (const Contender &c : contenders)
        printf("%-28s %9.3f %9.3f %10.1f\n", c.name, c.best.seconds, c.best.cpuSeconds,
               c.best.peakKiB / 1024.0);
    const Measure &kx = contenders[0].best;
    printf("\nratios (other tool / kx_Flashburn::getImage):\n");
    for (int i = 1; i < 3; i++)
        printf("%-28s time %6.2fx   cpu %6.2fx   memory %6.2fx\n", contenders[i].name,
               contenders[i].best.seconds / kx.seconds,
               contenders[i].best.cpuSeconds / kx.cpuSeconds,
               (double)contenders[i].best.peakKiB / (double)kx.peakKiB);
    printf("\nimage: %zu bytes (%.1f MiB), all three binaries identical\n", reference.size(),
           reference.size() / 1048576.0);
    printf("getImage's memory above its start: %.2f MiB, the image + %.2f MiB\n",
           kx.growthKiB / 1024.0, kx.growthKiB / 1024.0 - reference.size() / 1048576.0);
    printf("the getImage call alone: %.3f s, %.3f cpu s\n", kx.callSeconds, kx.callCpuSeconds);
    return 0;
}

static int scale(const char *input, int runs, const std::string &work) {
    Contender kx = {"kx_Flashburn::getImage", {}, work + "/kx.bin", {}};
    for (int run = 0; run < runs; run++)
        if (!runOnce(kx.command, input, kx.output, &kx.best)) {
            fprintf(stderr, "%s failed\n", kx.name);
            return 1;
        }
    std::string image = readAll(kx.output);
    printf("%zu %.4f %.4f %ld %ld\n", image.size(), kx.best.callSeconds, kx.best.callCpuSeconds,
           kx.best.peakKiB, kx.best.growthKiB);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 6 && strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3], atoi(argv[4]), argv[5]);
    if (argc == 5 && strcmp(argv[1], "scale") == 0)
        return scale(argv[2], atoi(argv[3]), argv[4]);
    fprintf(stderr,
            "usage: %s compare <image.s3> <load-address> <runs> <work-dir>\n"
            "       %s scale <image.s3> <runs> <work-dir>\n",
            argv[0], argv[0]);
    return 2;
}
