/* Writes a complete PNG of any size without holding it in memory, deflated row
   by row, for tests that need a real picture larger than the game takes:
     bigpng [copies=<n>] [interlaced] [spoil=idat-crc|adler|zlib-cut]
            [grey|rgba|rgba16|rgba16-stored|noise] <width> <height> <file>
   grey (the default): 8-bit grey bands 64 rows high; rgba and rgba16: the
   same bands in RGBA at 8 and 16 bits a channel, every byte of a row the
   band's shade; rgba16-stored: 16-bit RGBA shaded along its rows, in
   deflate's stored blocks (no compression), so the file is as large as the
   picture; noise: RGB noise, which deflate cannot shrink.
   interlaced: the rows in Adam7's seven passes, which a decoder takes
   about twice as long over.
   spoil= damages what a decoder finds only at the end of its work: the last
   IDAT chunk's checksum (idat-crc), the zlib stream's Adler-32 (adler), or
   the stream cut short, its last row and its end missing (zlib-cut).
   copies=<n> writes n files, <file> with its "%d" replaced by 0 .. n-1:
   the first picture, and each further copy its bytes with a text chunk
   that names the copy after the header, so that no two files have the
   same bytes (writing each picture anew took 83 s for 100 of 4096 x 4096
   at 16 bits, interlaced).
   bigpng bad-idat-crc <width> <height> <file> is spoil=idat-crc noise. */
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

/* A chunk; with <badCrc> its checksum is wrong. */
static int chunk(FILE* f, const char* type, const unsigned char* data, unsigned long n, int badCrc)
{
    unsigned char head[8], tail[4];
    unsigned long crc = crc32(0, (const unsigned char*)type, 4);
    put32(head, n);
    memcpy(head + 4, type, 4);
    if (n) crc = crc32(crc, data, (uInt)n);
    put32(tail, badCrc ? crc ^ 0xff000000UL : crc);
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(data, 1, n, f) == n) && fwrite(tail, 1, 4, f) == 4;
}

enum Spoil { kSound, kIdatCrc, kAdler, kZlibCut };

/* The zlib stream, gathered into IDAT chunks of <size> bytes. */
struct Idat {
    FILE* f;
    unsigned char* buffer;
    unsigned long size, used;
    int ok;
};

static void idatFlush(struct Idat* d, int badCrc)
{
    if (d->used) d->ok = d->ok && chunk(d->f, "IDAT", d->buffer, d->used, badCrc);
    d->used = 0;
}

static void idatPut(struct Idat* d, const unsigned char* p, unsigned long n)
{
    while (n) {
        unsigned long room = d->size - d->used, k = n < room ? n : room;
        memcpy(d->buffer + d->used, p, k);
        d->used += k;
        p += k;
        n -= k;
        if (d->used == d->size) idatFlush(d, 0);
    }
}

/* What a fill carries from row to row. */
struct Fill {
    unsigned long noise;
};

/* Fills row <y> of a picture, its filter byte first. */
typedef void (*FillRow)(unsigned char* row, unsigned long rowBytes, unsigned long y, struct Fill* fill);

/* Deflates what z holds with <flush> into d. */
static void deflateInto(z_stream* z, int flush, unsigned char* out, unsigned long outSize, struct Idat* d)
{
    do {
        z->next_out = out;
        z->avail_out = (uInt)outSize;
        deflate(z, flush);
        idatPut(d, out, outSize - z->avail_out);
    } while (z->avail_out == 0);
}

struct Picture {
    const char* name;
    int bits, colour;
    unsigned long bytesPerPixel;
    int level;
    unsigned long outSize; /* bytes of an IDAT chunk */
    FillRow fillRow;
    unsigned long maxWidth;
};

/* Adam7's passes: the first column and row, and the steps between them. */
static const unsigned long kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

/* A <width> x <height> PNG of picture <p>, its rows in
   Adam7's passes when <interlaced>, spoiled as <spoil> says. The zlib
   stream's header and Adler-32 are written here around a raw deflate
   stream, so that the checksum can be made wrong. */
static int writePng(FILE* f, const struct Picture* p, unsigned long width, unsigned long height, int interlaced,
                    enum Spoil spoil)
{
    static const unsigned char zlibHeader[2] = {0x78, 0x9c};
    const unsigned long rowBytes = p->bytesPerPixel * width + 1, pixel = p->bytesPerPixel;
    unsigned char ihdr[13], adler[4];
    unsigned char* row = malloc(rowBytes);
    /* The row of the stream before this one: the cut leaves out the last. */
    unsigned char* pending = malloc(rowBytes);
    unsigned long pendingBytes = 0;
    unsigned char* out = malloc(p->outSize);
    struct Idat d = {f, malloc(p->outSize), p->outSize, 0, 1};
    struct Fill fill = {2463534242UL};
    unsigned long sum = adler32(0, NULL, 0);
    z_stream z;
    put32(ihdr, width);
    put32(ihdr + 4, height);
    ihdr[8] = (unsigned char)p->bits;
    ihdr[9] = (unsigned char)p->colour;
    ihdr[10] = ihdr[11] = 0;
    ihdr[12] = (unsigned char)(interlaced ? 1 : 0);
    d.ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8 && chunk(f, "IHDR", ihdr, 13, 0);
    memset(&z, 0, sizeof z);
    if (!row || !pending || !out || !d.buffer ||
        deflateInit2(&z, p->level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return 0;
    idatPut(&d, zlibHeader, 2);
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const unsigned long x0 = interlaced ? kAdam7[pass][0] : 0, y0 = interlaced ? kAdam7[pass][1] : 0;
        const unsigned long dx = interlaced ? kAdam7[pass][2] : 1, dy = interlaced ? kAdam7[pass][3] : 1;
        if (x0 >= width) continue;
        for (unsigned long y = y0; d.ok && y < height; y += dy) {
            if (pendingBytes) {
                sum = adler32(sum, pending, (uInt)pendingBytes);
                z.next_in = pending;
                z.avail_in = (uInt)pendingBytes;
                deflateInto(&z, Z_NO_FLUSH, out, p->outSize, &d);
            }
            p->fillRow(row, rowBytes, y, &fill);
            pending[0] = row[0];
            pendingBytes = 1;
            for (unsigned long x = x0; x < width; x += dx, pendingBytes += pixel)
                memcpy(pending + pendingBytes, row + 1 + x * pixel, pixel);
        }
    }
    if (spoil == kZlibCut) {
        /* Every row but the last, and no end: a decoder runs out of data. */
        deflateInto(&z, Z_SYNC_FLUSH, out, p->outSize, &d);
    } else {
        sum = adler32(sum, pending, (uInt)pendingBytes);
        z.next_in = pending;
        z.avail_in = (uInt)pendingBytes;
        deflateInto(&z, Z_FINISH, out, p->outSize, &d);
        put32(adler, spoil == kAdler ? sum ^ 0x00ff0000UL : sum);
        idatPut(&d, adler, 4);
    }
    idatFlush(&d, spoil == kIdatCrc);
    deflateEnd(&z);
    free(row);
    free(pending);
    free(out);
    free(d.buffer);
    return d.ok && chunk(f, "IEND", NULL, 0, 0);
}

/* Grey bands 64 rows high. */
static void greyRow(unsigned char* row, unsigned long rowBytes, unsigned long y, struct Fill* fill)
{
    row[0] = 0; /* no filter */
    (void)fill;
    memset(row + 1, (int)(((y / 64) * 37) & 255), rowBytes - 1);
}

/* Shaded along the row too, at 8 bytes a step. */
static void bands16Row(unsigned char* row, unsigned long rowBytes, unsigned long y, struct Fill* fill)
{
    (void)fill;
    row[0] = 0;
    for (unsigned long i = 1; i < rowBytes; ++i) row[i] = (unsigned char)((y / 64) * 37 + i / 8);
}

/* Xorshift noise. */
static void noiseRow(unsigned char* row, unsigned long rowBytes, unsigned long y, struct Fill* fill)
{
    unsigned long state = fill->noise;
    (void)y;
    row[0] = 0;
    for (unsigned long i = 1; i < rowBytes; ++i) {
        state ^= (state << 13) & 0xffffffffUL;
        state ^= state >> 17;
        state ^= (state << 5) & 0xffffffffUL;
        row[i] = (unsigned char)(state >> 7);
    }
    fill->noise = state;
}

static const struct Picture kPictures[] = {
    {"grey", 8, 0 /* grey */, 1, 6, 1 << 16, greyRow, 0x7fffffffUL},
    {"rgba", 8, 6 /* RGBA */, 4, 6, 1 << 16, greyRow, 0x1fffffffUL},
    {"rgba16", 16, 6, 8, 6, 1 << 16, greyRow, 0x0fffffffUL},
    {"rgba16-stored", 16, 6, 8, 0, 1 << 20, bands16Row, 0x0fffffffUL},
    {"noise", 8, 2 /* RGB */, 3, 1, 1 << 20, noiseRow, 0x1fffffffUL},
};

/* <pattern> with its first "%d" replaced by <n>, or <pattern> itself when n
   is negative. */
static char* fileName(const char* pattern, long n)
{
    const char* mark = strstr(pattern, "%d");
    char* name = malloc(strlen(pattern) + 24);
    if (!name) exit(1);
    if (n < 0 || !mark)
        strcpy(name, pattern);
    else
        sprintf(name, "%.*s%ld%s", (int)(mark - pattern), pattern, n, mark + 2);
    return name;
}

/* Writes <path>: 1 when the writing failed. */
static int writeFile(const char* path, const struct Picture* p, unsigned long width, unsigned long height,
                     int interlaced, enum Spoil spoil)
{
    FILE* f = fopen(path, "wb");
    int ok;
    if (!f) {
        perror(path);
        return 1;
    }
    ok = writePng(f, p, width, height, interlaced, spoil);
    ok = (fclose(f) == 0) && ok;
    return ok ? 0 : 1;
}

/* Writes <path> as the PNG <first> with a text chunk naming copy <n> after
   its header (the signature and IHDR, 33 bytes): 1 when it failed. */
static int writeCopy(const char* first, const char* path, long n)
{
    FILE* in = fopen(first, "rb");
    FILE* out = fopen(path, "wb");
    unsigned char buffer[1 << 16];
    char text[48];
    size_t got;
    int ok = in && out && fread(buffer, 1, 33, in) == 33 && fwrite(buffer, 1, 33, out) == 33;
    const int length = sprintf(text, "Comment%ccopy %ld", 0, n);
    ok = ok && chunk(out, "tEXt", (const unsigned char*)text, (unsigned long)length, 0);
    while (ok && (got = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, got, out) == got;
    ok = ok && !ferror(in);
    if (in) fclose(in);
    if (out) ok = (fclose(out) == 0) && ok;
    if (!ok) perror(path);
    return ok ? 0 : 1;
}

static int usage(void)
{
    fprintf(stderr, "usage: bigpng [copies=<n>] [interlaced] [spoil=idat-crc|adler|zlib-cut] "
                    "[grey|rgba|rgba16|rgba16-stored|noise] <width> <height> <file>\n"
                    "       bigpng bad-idat-crc <width> <height> <file>\n");
    return 2;
}

int main(int argc, char** argv)
{
    const struct Picture* picture = &kPictures[0];
    enum Spoil spoil = kSound;
    long copies = -1;
    int a = 1, interlaced = 0;
    unsigned long width, height;
    for (; a < argc; ++a) {
        size_t i;
        if (strncmp(argv[a], "copies=", 7) == 0) {
            copies = strtol(argv[a] + 7, NULL, 10);
            if (copies <= 0 || copies > 100000) return usage();
        } else if (strcmp(argv[a], "interlaced") == 0) {
            interlaced = 1;
        } else if (strcmp(argv[a], "spoil=idat-crc") == 0) {
            spoil = kIdatCrc;
        } else if (strcmp(argv[a], "spoil=adler") == 0) {
            spoil = kAdler;
        } else if (strcmp(argv[a], "spoil=zlib-cut") == 0) {
            spoil = kZlibCut;
        } else if (strcmp(argv[a], "bad-idat-crc") == 0) {
            spoil = kIdatCrc;
            picture = &kPictures[4];
        } else {
            for (i = 0; i < sizeof kPictures / sizeof kPictures[0]; ++i)
                if (strcmp(argv[a], kPictures[i].name) == 0) break;
            if (i == sizeof kPictures / sizeof kPictures[0]) break;
            picture = &kPictures[i];
        }
    }
    if (argc - a != 3 || (copies > 0 && !strstr(argv[a + 2], "%d"))) return usage();
    width = strtoul(argv[a], NULL, 10);
    height = strtoul(argv[a + 1], NULL, 10);
    if (width == 0 || height == 0 || width > picture->maxWidth || height > 0x7fffffffUL) return 2;
    {
        char* first = fileName(argv[a + 2], copies > 0 ? 0 : -1);
        int status = writeFile(first, picture, width, height, interlaced, spoil);
        for (long n = 1; status == 0 && n < copies; ++n) {
            char* path = fileName(argv[a + 2], n);
            status = writeCopy(first, path, n);
            free(path);
        }
        free(first);
        return status;
    }
}
