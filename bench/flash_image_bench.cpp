// Times reading one S3 flash image three ways: kx_Flashburn::getImage, objcopy and
// srec_cat (each converting the file to binary). Every contender runs in a child process
// of its own, so its peak memory is its own; the best of the runs counts. The three
// binaries are compared, so a fast wrong reader would show.
//
//   flash_image_bench <image.s3> <load-address> <runs> <work-dir>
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
    long peakKiB = 0;
};

static double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Reads the image with the library and writes its bytes to output. Runs in the child.
static int readWithLibrary(const char *input, const char *output) {
    kx_Component::initialize(silent);
    kx_Flashburn flashburn(0);
    char *image = 0;
    unsigned start = 0;
    int size = flashburn.getImage(input, &image, &start);
    if (size == 0)
        return 1;
    FILE *out = fopen(output, "wb");
    int ok = out != 0 && fwrite(image, 1, (size_t)size, out) == (size_t)size;
    if (out != 0)
        fclose(out);
    free(image);
    return ok ? 0 : 1;
}

// Runs one contender in a child: the library when command is empty, else the command.
static int runOnce(const std::vector<std::string> &command, const char *input,
                   const char *output, Measure *best) {
    double begin = now();
    pid_t child = fork();
    if (child == 0) {
        if (command.empty())
            _exit(readWithLibrary(input, output));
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
    if (seconds < best->seconds)
        best->seconds = seconds;
    if (usage.ru_maxrss > best->peakKiB)
        best->peakKiB = usage.ru_maxrss;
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

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s <image.s3> <load-address> <runs> <work-dir>\n", argv[0]);
        return 2;
    }
    const char *input = argv[1];
    std::string base = argv[2];
    int runs = atoi(argv[3]);
    std::string work = argv[4];
    struct Contender {
        const char *name;
        std::vector<std::string> command;
        std::string output;
        Measure best;
    } contenders[] = {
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
            if (!runOnce(c.command, input, c.output.c_str(), &c.best)) {
                fprintf(stderr, "%s failed\n", c.name);
                return 1;
            }
    std::string reference = readAll(contenders[0].output);
    for (const Contender &c : contenders)
        if (readAll(c.output) != reference) {
            fprintf(stderr, "%s produced other bytes than kx_Flashburn::getImage\n", c.name);
            return 1;
        }
    printf("%-28s %10s %12s\n", "reader (best of runs)", "seconds", "peak MiB");
    for (const Contender &c : contenders)
        printf("%-28s %10.3f %12.1f\n", c.name, c.best.seconds, c.best.peakKiB / 1024.0);
    const Measure &kx = contenders[0].best;
    printf("\nratios (other tool / kx_Flashburn::getImage):\n");
    for (int i = 1; i < 3; i++)
        printf("%-28s time %6.2fx   memory %6.2fx\n", contenders[i].name,
               contenders[i].best.seconds / kx.seconds,
               (double)contenders[i].best.peakKiB / (double)kx.peakKiB);
    printf("\nimage: %zu bytes, all three binaries identical\n", reference.size());
    return 0;
}
