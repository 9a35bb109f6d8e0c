/*
 * The memory a group of processes holds as if nothing else ran on the machine: the distinct
 * physical pages resident in their address spaces, each counted once however many of them
 * (or of the machine's other processes) map it. It is the PSS the group would sum to if it
 * ran alone: PSS splits a page between every process that maps it, so a library page that
 * the programs of other users also map counts less the more of them run, and two runs of
 * the same program then differ by tens of MiB.
 *
 *   resident_pages <pid>...      prints the KiB of distinct resident pages
 *
 * Reading the page frame numbers of /proc/<pid>/pagemap needs CAP_SYS_ADMIN (root); without
 * it the kernel hides them and the program says so (exit status 2). Pages swapped out are
 * not counted (the bench machines have no swap).
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static uint64_t* frames = NULL;
static size_t count = 0, capacity = 0;

static void add(uint64_t frame) {
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 1 << 16;
        frames = realloc(frames, capacity * sizeof *frames);
        if (!frames) {
            fprintf(stderr, "resident_pages: out of memory\n");
            exit(1);
        }
    }
    frames[count++] = frame;
}

static int compare(const void* a, const void* b) {
    uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
    return x < y ? -1 : x > y;
}

/* The present pages of the mappings of one process that have resident pages at all (smaps
 * tells which: the address space holds reservations of many GiB that were never touched). */
static int process(const char* pid, long page, int* hidden) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%s/smaps", pid);
    FILE* smaps = fopen(path, "r");
    snprintf(path, sizeof path, "/proc/%s/pagemap", pid);
    FILE* pagemap = fopen(path, "rb");
    if (!smaps || !pagemap) {
        if (smaps) fclose(smaps);
        if (pagemap) fclose(pagemap);
        return 0; /* ended meanwhile */
    }
    char line[512];
    unsigned long start = 0, end = 0;
    uint64_t entries[512];
    while (fgets(line, sizeof line, smaps)) {
        unsigned long a, b, rss;
        /* A mapping's first line starts "start-end "; its fields ("Rss:   12 kB") never do. */
        if (sscanf(line, "%lx-%lx ", &a, &b) == 2) {
            start = a;
            end = b;
            continue;
        }
        if (sscanf(line, "Rss: %lu kB", &rss) != 1 || rss == 0) continue;
        for (unsigned long at = start; at < end;) {
            size_t n = (end - at) / page;
            if (n > 512) n = 512;
            if (fseek(pagemap, (long)(at / page * 8), SEEK_SET) != 0) break;
            size_t got = fread(entries, 8, n, pagemap);
            if (got == 0) break;
            for (size_t i = 0; i < got; ++i) {
                if (!(entries[i] >> 63)) continue; /* not present */
                uint64_t frame = entries[i] & ((1ULL << 55) - 1);
                if (frame == 0) {
                    *hidden = 1;
                    continue;
                }
                add(frame);
            }
            at += got * page;
        }
    }
    fclose(smaps);
    fclose(pagemap);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: resident_pages <pid>...\n");
        return 1;
    }
    const long page = sysconf(_SC_PAGESIZE);
    int hidden = 0;
    for (int i = 1; i < argc; ++i) process(argv[i], page, &hidden);
    if (hidden) {
        fprintf(stderr, "resident_pages: the kernel hides the page frame numbers (not root)\n");
        return 2;
    }
    qsort(frames, count, sizeof *frames, compare);
    size_t distinct = 0;
    for (size_t i = 0; i < count; ++i)
        if (i == 0 || frames[i] != frames[i - 1]) ++distinct;
    printf("%zu\n", distinct * (size_t)page / 1024);
    free(frames);
    return 0;
}
