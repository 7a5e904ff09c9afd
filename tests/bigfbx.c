/* Writes small scene files that ask a reader for a great deal of memory, for
   the table of damaged files:
     bigfbx template <count> <file>
       ASCII: a Model property template ("FbxNode") of <count> properties and
       <count> null models, each leaving every property to the template.
     bigfbx keytimes <count> <file>
       Binary 7.4: one animation curve whose zlib-packed KeyTime array of type
       'l' declares <count> elements; the stream holds <count> zero bytes (an
       eighth of the declared size), which deflate keeps to about a thousandth. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static int writeTemplate(FILE* f, unsigned long count)
{
    unsigned long i;
    fprintf(f, "; FBX 7.4.0 project file\n"
               "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
               "Definitions:  {\n\tVersion: 100\n\tCount: 1\n"
               "\tObjectType: \"Model\" {\n\t\tCount: %lu\n"
               "\t\tPropertyTemplate: \"FbxNode\" {\n\t\t\tProperties70:  {\n",
            count);
    for (i = 0; i < count; ++i) fprintf(f, "P: \"P%lu\",\"int\",\"\",\"\",0\n", i);
    fprintf(f, "\t\t\t}\n\t\t}\n\t}\n}\nObjects:  {\n");
    for (i = 1; i <= count; ++i) fprintf(f, "Model: %lu,\"Model::M%lu\",\"Null\"\n", i, i);
    fprintf(f, "}\n");
    return !ferror(f);
}

/* A growing byte buffer for the binary file, written out at the end. */
struct Bytes {
    unsigned char* data;
    size_t size, capacity;
};

static void put(struct Bytes* b, const void* p, size_t n)
{
    if (b->size + n > b->capacity) {
        b->capacity = (b->size + n) * 2;
        b->data = realloc(b->data, b->capacity);
        if (!b->data) {
            perror("bigfbx");
            exit(1);
        }
    }
    memcpy(b->data + b->size, p, n);
    b->size += n;
}

static void put8(struct Bytes* b, unsigned v)
{
    unsigned char c = (unsigned char)v;
    put(b, &c, 1);
}

static void put32(struct Bytes* b, unsigned long v)
{
    unsigned char w[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
    put(b, w, 4);
}

static void set32(struct Bytes* b, size_t at, unsigned long v)
{
    size_t end = b->size;
    b->size = at;
    put32(b, v);
    b->size = end;
}

/* Record header with its end offset, value count and value length left open. */
static size_t begin(struct Bytes* b, const char* name)
{
    size_t at = b->size;
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put8(b, (unsigned)strlen(name));
    put(b, name, strlen(name));
    return at;
}

static void values(struct Bytes* b, size_t at, unsigned long count)
{
    size_t start = at + 13 + b->data[at + 12];
    set32(b, at + 4, count);
    set32(b, at + 8, (unsigned long)(b->size - start));
}

static void end(struct Bytes* b, size_t at, int nested)
{
    static const unsigned char nullRecord[13];
    if (nested) put(b, nullRecord, sizeof nullRecord);
    set32(b, at, (unsigned long)b->size);
}

static void str(struct Bytes* b, const char* s, size_t n)
{
    put8(b, 'S');
    put32(b, (unsigned long)n);
    put(b, s, n);
}

static void deflateZeros(struct Bytes* b, unsigned long count)
{
    static unsigned char zeros[1 << 16], out[1 << 16];
    z_stream z;
    int flush;
    memset(&z, 0, sizeof z);
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) exit(1);
    do {
        unsigned long n = count < sizeof zeros ? count : sizeof zeros;
        count -= n;
        z.next_in = zeros;
        z.avail_in = (uInt)n;
        flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, flush);
            put(b, out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
}

static int writeKeyTimes(FILE* f, unsigned long count)
{
    static const char magic[] = "Kaydara FBX Binary  ";
    static const unsigned char nullRecord[13];
    struct Bytes b = {NULL, 0, 0};
    size_t header, version, objects, curve, keyTime, lengthAt, streamStart;
    put(&b, magic, sizeof magic);
    put8(&b, 0x1a);
    put8(&b, 0);
    put32(&b, 7400);

    header = begin(&b, "FBXHeaderExtension");
    values(&b, header, 0);
    version = begin(&b, "FBXVersion");
    put8(&b, 'I');
    put32(&b, 7400);
    values(&b, version, 1);
    end(&b, version, 0);
    end(&b, header, 1);

    objects = begin(&b, "Objects");
    values(&b, objects, 0);
    curve = begin(&b, "AnimationCurve");
    put8(&b, 'L');
    put32(&b, 1);
    put32(&b, 0);
    str(&b, "\0\1AnimCurve", 11);
    str(&b, "", 0);
    values(&b, curve, 3);
    keyTime = begin(&b, "KeyTime");
    put8(&b, 'l');
    put32(&b, count);
    put32(&b, 1); /* zlib */
    lengthAt = b.size;
    put32(&b, 0);
    streamStart = b.size;
    deflateZeros(&b, count);
    set32(&b, lengthAt, (unsigned long)(b.size - streamStart));
    values(&b, keyTime, 1);
    end(&b, keyTime, 0);
    end(&b, curve, 1);
    end(&b, objects, 1);
    put(&b, nullRecord, sizeof nullRecord);

    fwrite(b.data, 1, b.size, f);
    free(b.data);
    return !ferror(f);
}

int main(int argc, char** argv)
{
    unsigned long count;
    FILE* f;
    int ok;
    if (argc != 4 || (strcmp(argv[1], "template") != 0 && strcmp(argv[1], "keytimes") != 0)) {
        fprintf(stderr, "usage: bigfbx template|keytimes <count> <file>\n");
        return 2;
    }
    count = strtoul(argv[2], NULL, 10);
    if (count == 0 || count > 0xffffffffUL) return 2;
    f = fopen(argv[3], "wb");
    if (!f) {
        perror(argv[3]);
        return 1;
    }
    ok = strcmp(argv[1], "template") == 0 ? writeTemplate(f, count) : writeKeyTimes(f, count);
    if (fclose(f) != 0) ok = 0;
    if (!ok) {
        perror(argv[3]);
        return 1;
    }
    return 0;
}
