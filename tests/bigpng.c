/* Writes a complete, valid grey PNG of any size without holding it in
   memory: a horizontal band pattern, deflated row by row. For tests that need
   a real picture larger than the game takes. Usage: bigpng <width> <height> <file> */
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

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bigpng <width> <height> <file>\n");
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
