/* Writes a complete, valid grey PNG of any size without holding it in
   memory: a horizontal band pattern, deflated row by row. For tests that need
   a real picture larger than the game takes. Usage: bigpng <width> <height> <file>
   Also: bigpng rgba16-stored <width> <height> <file> (16-bit RGBA, not
   compressed) and bigpng bad-idat-crc <width> <height> <file> (RGB noise
   with its last IDAT checksum wrong). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static void put32(unsigned char* p, unsigned long v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static int chunk(FILE* f, const char* type, const unsigned char* data, unsigned long n)
{
    unsigned char head[8], tail[4];
    unsigned long crc = crc32(0, (const unsigned char*)type, 4);
    put32(head, n);
    memcpy(head + 4, type, 4);
    if (n) crc = crc32(crc, data, (uInt)n);
    put32(tail, crc);
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(data, 1, n, f) == n) && fwrite(tail, 1, 4, f) == 4;
}

/* bigpng rgba16-stored <width> <height> <file>: 16-bit RGBA, deflate's
   stored blocks (no compression), so the file is as large as the picture. */
static int writeStored16(unsigned long width, unsigned long height, FILE* f)
{
    unsigned char ihdr[13];
    const unsigned long rowBytes = 8 * width + 1;
    unsigned char* row = malloc(rowBytes);
    unsigned char* out = malloc(1 << 20);
    z_stream z;
    int ok;
    put32(ihdr, width);
    put32(ihdr + 4, height);
    ihdr[8] = 16; /* bits */
    ihdr[9] = 6;  /* RGBA */
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8 && chunk(f, "IHDR", ihdr, 13);
    memset(&z, 0, sizeof z);
    if (!row || !out || deflateInit(&z, 0) != Z_OK) return 0;
    for (unsigned long y = 0; ok && y <= height; ++y) {
        const int last = y == height;
        if (!last) {
            row[0] = 0;
            for (unsigned long i = 1; i < rowBytes; ++i) row[i] = (unsigned char)((y / 64) * 37 + i / 8);
            z.next_in = row;
            z.avail_in = (uInt)rowBytes;
        }
        do {
            z.next_out = out;
            z.avail_out = 1 << 20;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const unsigned long n = (1 << 20) - z.avail_out;
            if (n) ok = ok && chunk(f, "IDAT", out, n);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    free(row);
    free(out);
    return ok && chunk(f, "IEND", NULL, 0);
}

/* An RGB picture of noise, which deflate cannot shrink: the file is as
   large as the picture, and a decoder takes its full time over it. */
static int writeNoise(unsigned long width, unsigned long height, FILE* f)
{
    unsigned char ihdr[13];
    const unsigned long rowBytes = 3 * width + 1;
    unsigned char* row = malloc(rowBytes);
    unsigned char* out = malloc(1 << 20);
    unsigned long state = 2463534242UL;
    z_stream z;
    int ok;
    put32(ihdr, width);
    put32(ihdr + 4, height);
    ihdr[8] = 8; /* bits */
    ihdr[9] = 2; /* RGB */
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8 && chunk(f, "IHDR", ihdr, 13);
    memset(&z, 0, sizeof z);
    if (!row || !out || deflateInit(&z, 1) != Z_OK) return 0;
    for (unsigned long y = 0; ok && y <= height; ++y) {
        const int last = y == height;
        if (!last) {
            row[0] = 0;
            for (unsigned long i = 1; i < rowBytes; ++i) {
                state ^= (state << 13) & 0xffffffffUL;
                state ^= state >> 17;
                state ^= (state << 5) & 0xffffffffUL;
                row[i] = (unsigned char)(state >> 7);
            }
            z.next_in = row;
            z.avail_in = (uInt)rowBytes;
        }
        do {
            z.next_out = out;
            z.avail_out = 1 << 20;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const unsigned long n = (1 << 20) - z.avail_out;
            if (n) ok = ok && chunk(f, "IDAT", out, n);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    free(row);
    free(out);
    return ok && chunk(f, "IEND", NULL, 0);
}

/* bigpng bad-idat-crc <width> <height> <file>: an RGB picture of noise with
   its last IDAT chunk's checksum wrong, so that a decoder finds it only at
   the end. */
static int spoilLastIdat(const char* path)
{
    FILE* f = fopen(path, "r+b");
    unsigned char head[8];
    long pos = 8, lastCrc = -1;
    if (!f) return 0;
    while (fseek(f, pos, SEEK_SET) == 0 && fread(head, 1, 8, f) == 8) {
        const unsigned long n = ((unsigned long)head[0] << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        if (memcmp(head + 4, "IDAT", 4) == 0) lastCrc = pos + 8 + (long)n;
        pos += 12 + (long)n;
    }
    if (lastCrc < 0 || fseek(f, lastCrc, SEEK_SET) != 0 || fread(head, 1, 4, f) != 4) return 0;
    head[0] ^= 0xff;
    if (fseek(f, lastCrc, SEEK_SET) != 0 || fwrite(head, 1, 4, f) != 4) return 0;
    return fclose(f) == 0;
}

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "rgba16-stored") == 0) {
        const unsigned long width = strtoul(argv[2], NULL, 10), height = strtoul(argv[3], NULL, 10);
        if (width == 0 || height == 0 || width > 0x0fffffffUL || height > 0x7fffffffUL) return 2;
        FILE* f = fopen(argv[4], "wb");
        if (!f) {
            perror(argv[4]);
            return 1;
        }
        int ok = writeStored16(width, height, f);
        ok = (fclose(f) == 0) && ok;
        return ok ? 0 : 1;
    }
    if (argc == 5 && strcmp(argv[1], "bad-idat-crc") == 0) {
        const unsigned long width = strtoul(argv[2], NULL, 10), height = strtoul(argv[3], NULL, 10);
        if (width == 0 || height == 0 || width > 0x1fffffffUL || height > 0x7fffffffUL) return 2;
        FILE* f = fopen(argv[4], "wb");
        if (!f) {
            perror(argv[4]);
            return 1;
        }
        int ok = writeNoise(width, height, f);
        ok = (fclose(f) == 0) && ok;
        return ok && spoilLastIdat(argv[4]) ? 0 : 1;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: bigpng <width> <height> <file>\n"
                        "       bigpng rgba16-stored|bad-idat-crc <width> <height> <file>\n");
        return 2;
    }
    const unsigned long width = strtoul(argv[1], NULL, 10), height = strtoul(argv[2], NULL, 10);
    if (width == 0 || height == 0 || width > 0x7fffffffUL || height > 0x7fffffffUL) return 2;
    FILE* f = fopen(argv[3], "wb");
    if (!f) {
        perror(argv[3]);
        return 1;
    }
    unsigned char ihdr[13];
    put32(ihdr, width);
    put32(ihdr + 4, height);
    ihdr[8] = 8; /* bits */
    ihdr[9] = 0; /* grey */
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    int ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8 && chunk(f, "IHDR", ihdr, 13);

    unsigned char* row = malloc(width + 1);
    unsigned char out[1 << 16];
    z_stream z;
    memset(&z, 0, sizeof z);
    if (!row || deflateInit(&z, 6) != Z_OK) return 1;
    for (unsigned long y = 0; ok && y <= height; ++y) {
        const int last = y == height;
        if (!last) {
            row[0] = 0; /* no filter */
            memset(row + 1, (int)((y / 64) * 37 & 255), width);
            z.next_in = row;
            z.avail_in = (uInt)(width + 1);
        }
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const unsigned long n = sizeof out - z.avail_out;
            if (n) ok = ok && chunk(f, "IDAT", out, n);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    ok = ok && chunk(f, "IEND", NULL, 0);
    ok = (fclose(f) == 0) && ok;
    free(row);
    return ok ? 0 : 1;
}
