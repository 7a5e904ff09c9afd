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

/* Fills row <y> of a picture, its filter byte first; <state> goes on from row
   to row. */
typedef void (*FillRow)(unsigned char* row, unsigned long rowBytes, unsigned long y, unsigned long* state);

/* A PNG of <height> rows of <rowBytes> bytes that <fill> makes, deflated at
   <level> through <outSize> bytes at a time, an IDAT chunk for each. */
static int writePng(FILE* f, unsigned long width, unsigned long height, int bits, int colour, unsigned long rowBytes,
                    int level, unsigned long outSize, FillRow fill)
{
    unsigned char ihdr[13];
    unsigned char* row = malloc(rowBytes);
    unsigned char* out = malloc(outSize);
    unsigned long state = 2463534242UL;
    z_stream z;
    int ok;
    put32(ihdr, width);
    put32(ihdr + 4, height);
    ihdr[8] = (unsigned char)bits;
    ihdr[9] = (unsigned char)colour;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8 && chunk(f, "IHDR", ihdr, 13);
    memset(&z, 0, sizeof z);
    if (!row || !out || deflateInit(&z, level) != Z_OK) return 0;
    for (unsigned long y = 0; ok && y <= height; ++y) {
        const int last = y == height;
        if (!last) {
            fill(row, rowBytes, y, &state);
            z.next_in = row;
            z.avail_in = (uInt)rowBytes;
        }
        do {
            z.next_out = out;
            z.avail_out = (uInt)outSize;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const unsigned long n = outSize - z.avail_out;
            if (n) ok = ok && chunk(f, "IDAT", out, n);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    free(row);
    free(out);
    return ok && chunk(f, "IEND", NULL, 0);
}

/* Grey bands 64 rows high. */
static void greyRow(unsigned char* row, unsigned long rowBytes, unsigned long y, unsigned long* state)
{
    (void)state;
    row[0] = 0; /* no filter */
    memset(row + 1, (int)((y / 64) * 37 & 255), rowBytes - 1);
}

static int writeGrey(unsigned long width, unsigned long height, FILE* f)
{
    return writePng(f, width, height, 8, 0 /* grey */, width + 1, 6, 1 << 16, greyRow);
}

static void stored16Row(unsigned char* row, unsigned long rowBytes, unsigned long y, unsigned long* state)
{
    (void)state;
    row[0] = 0;
    for (unsigned long i = 1; i < rowBytes; ++i) row[i] = (unsigned char)((y / 64) * 37 + i / 8);
}

/* bigpng rgba16-stored <width> <height> <file>: 16-bit RGBA, deflate's
   stored blocks (no compression), so the file is as large as the picture. */
static int writeStored16(unsigned long width, unsigned long height, FILE* f)
{
    return writePng(f, width, height, 16, 6 /* RGBA */, 8 * width + 1, 0, 1 << 20, stored16Row);
}

/* Xorshift noise, which deflate cannot shrink. */
static void noiseRow(unsigned char* row, unsigned long rowBytes, unsigned long y, unsigned long* state)
{
    (void)y;
    row[0] = 0;
    for (unsigned long i = 1; i < rowBytes; ++i) {
        *state ^= (*state << 13) & 0xffffffffUL;
        *state ^= *state >> 17;
        *state ^= (*state << 5) & 0xffffffffUL;
        row[i] = (unsigned char)(*state >> 7);
    }
}

/* An RGB picture of noise: the file is as large as the picture, and a
   decoder takes its full time over it. */
static int writeNoise(unsigned long width, unsigned long height, FILE* f)
{
    return writePng(f, width, height, 8, 2 /* RGB */, 3 * width + 1, 1, 1 << 20, noiseRow);
}

/* Writes <path> at the size given by <w> and <h>: 2 for a size out of range,
   1 when the writing failed. */
static int writeFile(const char* w, const char* h, const char* path, unsigned long maxWidth,
                     int (*write)(unsigned long, unsigned long, FILE*))
{
    const unsigned long width = strtoul(w, NULL, 10), height = strtoul(h, NULL, 10);
    if (width == 0 || height == 0 || width > maxWidth || height > 0x7fffffffUL) return 2;
    FILE* f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return 1;
    }
    int ok = write(width, height, f);
    ok = (fclose(f) == 0) && ok;
    return ok ? 0 : 1;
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
    if (argc == 5 && strcmp(argv[1], "rgba16-stored") == 0)
        return writeFile(argv[2], argv[3], argv[4], 0x0fffffffUL, writeStored16);
    if (argc == 5 && strcmp(argv[1], "bad-idat-crc") == 0) {
        const int status = writeFile(argv[2], argv[3], argv[4], 0x1fffffffUL, writeNoise);
        return status != 0 ? status : spoilLastIdat(argv[4]) ? 0 : 1;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: bigpng <width> <height> <file>\n"
                        "       bigpng rgba16-stored|bad-idat-crc <width> <height> <file>\n");
        return 2;
    }
    return writeFile(argv[1], argv[2], argv[3], 0x7fffffffUL, writeGrey);
}
