/* Writes small scene files that ask a reader for a great deal of memory, for
   the table of damaged files:
     bigfbx template <count> <file>
       ASCII: a Model property template ("FbxNode") of <count> properties and
       <count> null models, each leaving every property to the template.
     bigfbx keytimes <count> <file>
       Binary 7.4: one animation curve whose zlib-packed KeyTime array of type
       'l' declares <count> elements; the stream holds <count> zero bytes (an
       eighth of the declared size), which deflate keeps to about a thousandth.
     bigfbx mesh <triangles> <models> <file>
       Binary 7.4: one mesh of <triangles> triangles over three vertices, with
       normals and UVs by corner and a Lambert material with a diffuse texture
       (Textures/marble.png), used by <models> models below the root. Its
       large arrays are zlib-packed, so millions of triangles take kilobytes.
     bigfbx meshes <count> <file>
       Binary 7.4: <count> models below the root, each with a one-triangle mesh
       of its own like the one above, all sharing the one material.
     bigfbx materials <triangles> <materials> <file>
       Binary 7.4: one mesh like the one above on one model, its faces using
       <materials> materials in turn (face f the material f mod <materials>).
     bigfbx layers [override] [shared] [moved=<n>] <chain> <meshes> <layers> <file>
       Binary 7.4: <chain> null models nested one below the other under the
       root, and below the deepest (or the root, for a chain of 0) <meshes>
       models with a one-triangle mesh each (no normals, no UVs; with
       "shared" one mesh for all of them) and one untextured material they
       share. The active stack "Take" (1 s) has <layers> layers, additive or
       (with "override") override ones; layer k moves the <n> models (1
       without "moved") from model k * <n> on, counting the chain's models,
       then the mesh models, round and round. Each model moved has one curve
       node, which every layer moving it shares, with a curve taking x from
       0 to a thousandth over the second, so that the meshes stay in view.
     bigfbx textures <count> <file>
       Binary 7.4: <count> models sharing a one-triangle mesh like the one
       above, each with a material and a texture of its own, every texture
       naming Textures/marble.png.
     bigfbx videotextures <count> <image> <file>
       The same, with the bytes of <image> embedded once in a Video that is
       the content of every texture.
     bigfbx videonames <textures> <bytes> <file>
       Binary 7.4: the one-triangle mesh and its Lambert material, whose
       diffuse colour has <textures> textures with no file name of their own,
       all sharing one video whose FileName and RelativeFilename are <bytes>
       long (a name that points nowhere).
     bigfbx polygon <corners> <file>
       Binary 7.4: one model whose mesh is one concave polygon of <corners>
       corners, a comb: teeth of alternating heights along a straight back,
       the shape ear clipping takes longest over of those tried (a star, a
       spiral).
     bigfbx propnames <count> <file>
       Binary 7.4: the one-triangle mesh with its material and texture, the
       texture linked to the material under <count> property names, the last
       of them "DiffuseColor".
     bigfbx lamberts <materials> <properties> <file>
       Binary 7.4: the one-triangle mesh on one model with <materials> Lambert
       materials that give no properties of their own, over a Lambert
       material template of <properties> properties, the ones the game reads
       last.
     bigfbx stacks <count> <file>
       Binary 7.4: the one-triangle mesh and <count> animation stacks and
       takes, the first half named S0, S1, ..., the second half all named
       "Take", which the document names as its active stack.
     bigfbx sharedtextures <models> <textures> <file>
       Binary 7.4: <models> models sharing the one-triangle mesh and its
       Lambert material, whose diffuse colour has <textures> textures, each
       naming a file of its own that does not exist.
     bigfbx longnames <count> <bytes> <file>
       Binary 7.4: <count> models sharing the one-triangle mesh and one
       material whose ShadingModel record is <bytes> long, and <count>
       animation stacks S0, S1, ... beside an ActiveAnimStackName of <bytes>
       that names none of them.
     bigfbx linkchain <meshes> <chain> <namebytes> [<others>] <file>
       Binary 7.4: <meshes> models at the root, each with a one-triangle
       mesh of its own, sharing one material; each of their nine transform
       properties is driven by a curve node of its own (without curves) in
       the one layer of the active stack "Take", and linked to the property
       "Head" of a null model "Chain". Head takes its value from a chain of
       <chain> links over Chain's properties L1, L2, ..., each name
       <namebytes> long (a prefix they share, then the number) when that is
       longer. The last is driven by a curve node holding (1, 1, 1), and so
       are <others> more properties of Chain, named on from it. */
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

/* zlib-packs <count> elements of <size> bytes that repeat the <period>
   elements of <pattern>. */
static void deflatePattern(struct Bytes* b, const void* pattern, size_t period, size_t size, unsigned long count)
{
    static unsigned char out[1 << 16];
    /* Whole periods a chunk, so that every chunk starts the pattern afresh. */
    size_t copies = ((size_t)1 << 20) / (period * size) + 1, i;
    if (copies > count / period + 1) copies = count / period + 1;
    unsigned long perChunk = (unsigned long)(copies * period);
    unsigned char* in = malloc(copies * period * size);
    z_stream z;
    int flush;
    if (!in) exit(1);
    for (i = 0; i < copies; ++i) memcpy(in + i * period * size, pattern, period * size);
    memset(&z, 0, sizeof z);
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) exit(1);
    do {
        unsigned long n = count < perChunk ? count : perChunk;
        count -= n;
        z.next_in = in;
        z.avail_in = (uInt)(n * size);
        flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, flush);
            put(b, out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    free(in);
}

/* The binary file's magic and version 7.4. */
static void fileHeader(struct Bytes* b)
{
    static const char magic[] = "Kaydara FBX Binary  ";
    put(b, magic, sizeof magic);
    put8(b, 0x1a);
    put8(b, 0);
    put32(b, 7400);
}

static void put64(struct Bytes* b, unsigned long long v)
{
    put32(b, (unsigned long)(v & 0xffffffffUL));
    put32(b, (unsigned long)(v >> 32));
}

/* A record holding one array of type 'i' (int32) or 'd' (double), zlib-packed
   unless it is small. */
static void arrayRecord(struct Bytes* b, const char* name, char type, const void* pattern, size_t period,
                        unsigned long count)
{
    size_t at = begin(b, name), lengthAt, streamStart, size = type == 'd' ? 8 : 4, i;
    const int packed = count * size > 256;
    put8(b, (unsigned)type);
    put32(b, count);
    put32(b, packed ? 1 : 0);
    lengthAt = b->size;
    put32(b, 0);
    streamStart = b->size;
    if (packed)
        deflatePattern(b, pattern, period, size, count);
    else
        for (i = 0; i < count; ++i) put(b, (const unsigned char*)pattern + (i % period) * size, size);
    set32(b, lengthAt, (unsigned long)(b->size - streamStart));
    values(b, at, 1);
    end(b, at, 0);
}

static void stringRecord(struct Bytes* b, const char* name, const char* value)
{
    size_t at = begin(b, name);
    str(b, value, strlen(value));
    values(b, at, 1);
    end(b, at, 0);
}

static void intRecord(struct Bytes* b, const char* name, unsigned long value)
{
    size_t at = begin(b, name);
    put8(b, 'I');
    put32(b, value);
    values(b, at, 1);
    end(b, at, 0);
}

/* An object record: id, "Name\0\1Class" and its sub-class; children follow. */
static size_t object(struct Bytes* b, const char* record, unsigned long long id, const char* name,
                     const char* subClass)
{
    size_t at = begin(b, record), n = strlen(name);
    put8(b, 'L');
    put64(b, id);
    put8(b, 'S');
    put32(b, (unsigned long)(n + 2 + strlen(record)));
    put(b, name, n);
    put(b, "\0\1", 2);
    put(b, record, strlen(record));
    str(b, subClass, strlen(subClass));
    values(b, at, 3);
    return at;
}

/* An object record whose name carries its own class: "Name\0\1Class". */
static size_t classedObject(struct Bytes* b, const char* record, unsigned long long id, const char* name,
                            const char* classText)
{
    size_t at = begin(b, record), n = strlen(name), c = strlen(classText);
    put8(b, 'L');
    put64(b, id);
    put8(b, 'S');
    put32(b, (unsigned long)(n + 2 + c));
    put(b, name, n);
    put(b, "\0\1", 2);
    put(b, classText, c);
    str(b, "", 0);
    values(b, at, 3);
    return at;
}

/* Ids: geometries from 1000000000, models from 2000000000, materials from
   3000000000, textures from 4000000000, the video 5000000000. */
#define GEOMETRY_ID 1000000000ULL
#define MODEL_ID 2000000000ULL
#define MATERIAL_ID 3000000000ULL
#define TEXTURE_ID 4000000000ULL
#define VIDEO_ID 5000000000ULL

/* A record with no values of its own; its children follow. */
static size_t beginSection(struct Bytes* b, const char* name)
{
    size_t at = begin(b, name);
    values(b, at, 0);
    return at;
}

/* The binary file's magic and version and its header extension. */
static void fileStart(struct Bytes* b)
{
    size_t header;
    fileHeader(b);
    header = beginSection(b, "FBXHeaderExtension");
    intRecord(b, "FBXHeaderVersion", 1003);
    intRecord(b, "FBXVersion", 7400);
    end(b, header, 1);
}

/* The binary file's header records and the start of its Objects section. */
static size_t beginObjects(struct Bytes* b)
{
    fileStart(b);
    return beginSection(b, "Objects");
}

/* Closes the file with its null record and writes it out. */
static int writeOut(FILE* f, struct Bytes* b)
{
    static const unsigned char nullRecord[13];
    put(b, nullRecord, sizeof nullRecord);
    fwrite(b->data, 1, b->size, f);
    free(b->data);
    return !ferror(f);
}

/* A "P" record of Properties70 holding a string. */
static void stringProperty(struct Bytes* b, const char* name, const char* value)
{
    size_t p = begin(b, "P");
    str(b, name, strlen(name));
    str(b, "KString", 7);
    str(b, "", 0);
    str(b, "", 0);
    str(b, value, strlen(value));
    values(b, p, 5);
    end(b, p, 0);
}

/* A "P" record of Properties70 holding a colour. */
static void colourProperty(struct Bytes* b, const char* name, double r, double g, double bl)
{
    size_t p = begin(b, "P");
    str(b, name, strlen(name));
    str(b, "Color", 5);
    str(b, "", 0);
    str(b, "A", 1);
    put8(b, 'D');
    put(b, &r, 8);
    put8(b, 'D');
    put(b, &g, 8);
    put8(b, 'D');
    put(b, &bl, 8);
    values(b, p, 7);
    end(b, p, 0);
}

/* A Properties70 record of one property: name, type, then an int or a string. */
static void oneProperty(struct Bytes* b, const char* name, const char* type, const char* text, unsigned long number)
{
    size_t props = beginSection(b, "Properties70"), p;
    p = begin(b, "P");
    str(b, name, strlen(name));
    str(b, type, strlen(type));
    str(b, "", 0);
    str(b, "", 0);
    if (text) {
        str(b, text, strlen(text));
    } else {
        put8(b, 'I');
        put32(b, number);
    }
    values(b, p, 5);
    end(b, p, 0);
    end(b, props, 1);
}

/* The Documents section: one document naming the active animation stack. */
static void documents(struct Bytes* b, const char* name, const char* activeStack)
{
    size_t section = beginSection(b, "Documents"), at;
    at = begin(b, "Document");
    put8(b, 'L');
    put64(b, 1);
    str(b, name, strlen(name));
    str(b, "Scene", 5);
    values(b, at, 3);
    oneProperty(b, "ActiveAnimStackName", "KString", activeStack, 0);
    end(b, at, 1);
    end(b, section, 1);
}

/* A take of one second, for the Takes section. */
static void take(struct Bytes* b, const char* name)
{
    size_t at = begin(b, "Take"), time;
    str(b, name, strlen(name));
    values(b, at, 1);
    time = begin(b, "LocalTime");
    put8(b, 'L');
    put64(b, 0);
    put8(b, 'L');
    put64(b, 46186158000ULL);
    values(b, time, 2);
    end(b, time, 0);
    end(b, at, 1);
}

/* A model with nothing below it but its version. */
static void model(struct Bytes* b, unsigned long long id, const char* name, const char* subClass)
{
    size_t at = object(b, "Model", id, name, subClass);
    intRecord(b, "Version", 232);
    end(b, at, 1);
}

/* The mesh model M<i>, of id MODEL_ID + i. */
static void meshModelAt(struct Bytes* b, unsigned long i)
{
    char name[32];
    snprintf(name, sizeof name, "M%lu", i);
    model(b, MODEL_ID + i, name, "Mesh");
}

/* A material's version and shading model; its children follow. */
static size_t beginMaterial(struct Bytes* b, unsigned long long id, const char* name, const char* shadingModel)
{
    size_t at = object(b, "Material", id, name, "");
    intRecord(b, "Version", 102);
    stringRecord(b, "ShadingModel", shadingModel);
    return at;
}

static void lambert(struct Bytes* b, unsigned long long id, const char* name)
{
    end(b, beginMaterial(b, id, name, "lambert"), 1);
}

/* A Lambert material with a diffuse colour; its texture is connected apart. */
static void texturedMaterial(struct Bytes* b, unsigned long long id, const char* name)
{
    size_t at = beginMaterial(b, id, name, "lambert"), props;
    props = beginSection(b, "Properties70");
    colourProperty(b, "DiffuseColor", 0.8, 0.5, 0.2);
    end(b, props, 1);
    end(b, at, 1);
}

static void textureObject(struct Bytes* b, unsigned long long id, const char* name, const char* fileName)
{
    size_t at = object(b, "Texture", id, name, "");
    stringRecord(b, "Type", "TextureVideoClip");
    if (fileName) {
        stringRecord(b, "FileName", fileName);
        stringRecord(b, "RelativeFilename", fileName);
    }
    end(b, at, 1);
}

static void connection(struct Bytes* b, unsigned long long child, unsigned long long parent, const char* property)
{
    size_t at = begin(b, "C");
    str(b, property ? "OP" : "OO", 2);
    put8(b, 'L');
    put64(b, child);
    put8(b, 'L');
    put64(b, parent);
    if (property) str(b, property, strlen(property));
    values(b, at, property ? 4 : 3);
    end(b, at, 0);
}

/* A mesh model below <parent> with its geometry and (unless 0) a material. */
static void placeMesh(struct Bytes* b, unsigned long long model, unsigned long long parent,
                      unsigned long long geometry, unsigned long long material)
{
    connection(b, model, parent, NULL);
    connection(b, geometry, model, NULL);
    if (material) connection(b, material, model, NULL);
}

/* A layer element record with its index 0; children follow. */
static size_t layerElementRecord(struct Bytes* b, const char* name, const char* mapping)
{
    size_t at = begin(b, name);
    put8(b, 'I');
    put32(b, 0);
    values(b, at, 1);
    intRecord(b, "Version", 101);
    stringRecord(b, "Name", "");
    stringRecord(b, "MappingInformationType", mapping);
    stringRecord(b, "ReferenceInformationType", "IndexToDirect");
    return at;
}

static void layerUse(struct Bytes* b, const char* type)
{
    size_t at = beginSection(b, "LayerElement");
    stringRecord(b, "Type", type);
    intRecord(b, "TypedIndex", 0);
    end(b, at, 1);
}

/* One mesh of <triangles> triangles over three vertices, with normals and UVs
   by corner, its faces using <materials> materials in turn. */
static void geometry(struct Bytes* b, unsigned long long id, unsigned long triangles, unsigned long materials)
{
    static const double vertices[9] = {0, 0, 0, 7.5, 0, 0, 0, 0, 7.5};
    static const int corners[3] = {0, 1, ~2};
    static const int cornerOrder[3] = {0, 1, 2};
    static const double normal[3] = {0, 1, 0};
    static const double uvs[6] = {0, 0, 1, 0, 0, 1};
    static const int zero = 0;
    size_t at = object(b, "Geometry", id, "Shape", "Mesh"), element;
    arrayRecord(b, "Vertices", 'd', vertices, 9, 9);
    arrayRecord(b, "PolygonVertexIndex", 'i', corners, 3, 3 * triangles);
    intRecord(b, "GeometryVersion", 124);

    element = layerElementRecord(b, "LayerElementNormal", "ByPolygonVertex");
    arrayRecord(b, "Normals", 'd', normal, 3, 3);
    arrayRecord(b, "NormalsIndex", 'i', &zero, 1, 3 * triangles);
    end(b, element, 1);

    element = layerElementRecord(b, "LayerElementUV", "ByPolygonVertex");
    arrayRecord(b, "UV", 'd', uvs, 6, 6);
    arrayRecord(b, "UVIndex", 'i', cornerOrder, 3, 3 * triangles);
    end(b, element, 1);

    element = layerElementRecord(b, "LayerElementMaterial", materials > 1 ? "ByPolygon" : "AllSame");
    if (materials > 1) {
        int* cycle = malloc(materials * sizeof *cycle);
        unsigned long i;
        if (!cycle) exit(1);
        for (i = 0; i < materials; ++i) cycle[i] = (int)i;
        arrayRecord(b, "Materials", 'i', cycle, materials, triangles);
        free(cycle);
    } else {
        arrayRecord(b, "Materials", 'i', &zero, 1, 1);
    }
    end(b, element, 1);

    element = begin(b, "Layer");
    put8(b, 'I');
    put32(b, 0);
    values(b, element, 1);
    intRecord(b, "Version", 100);
    layerUse(b, "LayerElementNormal");
    layerUse(b, "LayerElementUV");
    layerUse(b, "LayerElementMaterial");
    end(b, element, 1);
    end(b, at, 1);
}

/* The model M0 with its one-triangle mesh; the mesh's layers name material 0. */
static void meshModel(struct Bytes* b)
{
    geometry(b, GEOMETRY_ID, 1, 1);
    meshModelAt(b, 0);
}

static void meshConnections(struct Bytes* b)
{
    placeMesh(b, MODEL_ID, 0, GEOMETRY_ID, 0);
}

static int writeKeyTimes(FILE* f, unsigned long count)
{
    struct Bytes b = {NULL, 0, 0};
    size_t header, objects, curve, keyTime, lengthAt, streamStart;
    fileHeader(&b);
    header = beginSection(&b, "FBXHeaderExtension");
    intRecord(&b, "FBXVersion", 7400);
    end(&b, header, 1);

    objects = beginSection(&b, "Objects");
    curve = classedObject(&b, "AnimationCurve", 1, "", "AnimCurve");
    keyTime = begin(&b, "KeyTime");
    put8(&b, 'l');
    put32(&b, count);
    put32(&b, 1); /* zlib */
    lengthAt = b.size;
    put32(&b, 0);
    streamStart = b.size;
    deflatePattern(&b, "", 1, 1, count);
    set32(&b, lengthAt, (unsigned long)(b.size - streamStart));
    values(&b, keyTime, 1);
    end(&b, keyTime, 0);
    end(&b, curve, 1);
    end(&b, objects, 1);
    return writeOut(f, &b);
}

/* <models> models below the root, each with the one geometry or (when there
   are as many geometries) one of its own; the first model has <materials>
   materials, the others the first of them. */
static int writeMeshes(FILE* f, unsigned long triangles, unsigned long models, unsigned long geometries,
                       unsigned long materials)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b);
    unsigned long i;
    char name[32];
    for (i = 0; i < geometries; ++i) geometry(&b, GEOMETRY_ID + i, triangles, materials);
    for (i = 0; i < models; ++i) meshModelAt(&b, i);
    for (i = 0; i < materials; ++i) {
        snprintf(name, sizeof name, "Mat%lu", i);
        texturedMaterial(&b, MATERIAL_ID + i, name);
    }
    textureObject(&b, TEXTURE_ID, "Marble", "Textures/marble.png");
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    for (i = 0; i < models; ++i)
        placeMesh(&b, MODEL_ID + i, 0, GEOMETRY_ID + (geometries == 1 ? 0 : i), i > 0 ? MATERIAL_ID : 0);
    for (i = 0; i < materials; ++i) connection(&b, MATERIAL_ID + i, MODEL_ID, NULL);
    connection(&b, TEXTURE_ID, MATERIAL_ID, "DiffuseColor");
    end(&b, section, 1);
    return writeOut(f, &b);
}

/* A one-triangle mesh with no layer elements: the least a mesh node takes. */
static void bareTriangle(struct Bytes* b, unsigned long long id)
{
    static const double vertices[9] = {0, 0, 0, 7.5, 0, 0, 0, 0, 7.5};
    static const int corners[3] = {0, 1, ~2};
    size_t at = object(b, "Geometry", id, "Tri", "Mesh");
    arrayRecord(b, "Vertices", 'd', vertices, 9, 9);
    arrayRecord(b, "PolygonVertexIndex", 'i', corners, 3, 3);
    end(b, at, 1);
}

#define STACK_ID 5000000000ULL
#define LAYER_ID 6000000000ULL
#define VALUE_ID 7000000000ULL

/* An array record of raw (unpacked) elements of <size> bytes. */
static void rawArray(struct Bytes* b, const char* name, char type, const void* data, unsigned long count, size_t size)
{
    size_t at = begin(b, name);
    put8(b, (unsigned)type);
    put32(b, count);
    put32(b, 0);
    put32(b, (unsigned long)(count * size));
    put(b, data, count * size);
    values(b, at, 1);
    end(b, at, 0);
}

/* Two linear keys: 0 at 0 s, a thousandth at 1 s. */
static void linearCurve(struct Bytes* b, unsigned long long id)
{
    static const long long times[2] = {0, 46186158000LL};
    static const float keys[2] = {0.0f, 0.001f};
    static const int flags[1] = {0x4};
    static const int data[4] = {0, 0, 218434821, 0};
    static const int refs[1] = {2};
    size_t at = classedObject(b, "AnimationCurve", id, "", "AnimCurve");
    rawArray(b, "KeyTime", 'l', times, 2, 8);
    rawArray(b, "KeyValueFloat", 'f', keys, 2, 4);
    rawArray(b, "KeyAttrFlags", 'i', flags, 1, 4);
    rawArray(b, "KeyAttrDataFloat", 'f', data, 4, 4);
    rawArray(b, "KeyAttrRefCount", 'i', refs, 1, 4);
    end(b, at, 1);
}

#define CURVE_ID 8000000000ULL

static int writeLayers(FILE* f, unsigned long chain, unsigned long meshes, unsigned long layers, unsigned long moved,
                       int override, int shared)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b), at;
    unsigned long i, j, models = chain + meshes;
    unsigned long curveNodes = (unsigned long long)layers * moved < models ? layers * moved : models;
    char name[32];
    for (i = 0; i < (shared ? 1 : meshes); ++i) bareTriangle(&b, GEOMETRY_ID + i);
    for (i = 0; i < models; ++i) {
        snprintf(name, sizeof name, i < chain ? "C%lu" : "M%lu", i < chain ? i : i - chain);
        model(&b, MODEL_ID + i, name, i < chain ? "Null" : "Mesh");
    }
    lambert(&b, MATERIAL_ID, "Grey");
    at = classedObject(&b, "AnimationStack", STACK_ID, "Take", "AnimStack");
    end(&b, at, 1);
    for (i = 0; i < layers; ++i) {
        at = classedObject(&b, "AnimationLayer", LAYER_ID + i, "", "AnimLayer");
        if (override) oneProperty(&b, "BlendMode", "enum", NULL, 1);
        end(&b, at, 1);
    }
    for (i = 0; i < curveNodes; ++i) {
        at = classedObject(&b, "AnimationCurveNode", VALUE_ID + i, "T", "AnimCurveNode");
        end(&b, at, 1);
        linearCurve(&b, CURVE_ID + i);
    }
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    for (i = 0; i < chain; ++i) connection(&b, MODEL_ID + i, i ? MODEL_ID + i - 1 : 0, NULL);
    for (i = 0; i < meshes; ++i)
        placeMesh(&b, MODEL_ID + chain + i, chain ? MODEL_ID + chain - 1 : 0, GEOMETRY_ID + (shared ? 0 : i),
                  MATERIAL_ID);
    for (i = 0; i < layers; ++i) {
        connection(&b, LAYER_ID + i, STACK_ID, NULL);
        for (j = 0; j < moved; ++j)
            connection(&b, VALUE_ID + ((unsigned long long)i * moved + j) % models, LAYER_ID + i, NULL);
    }
    for (i = 0; i < curveNodes; ++i) {
        connection(&b, CURVE_ID + i, VALUE_ID + i, "d|X");
        connection(&b, VALUE_ID + i, MODEL_ID + i, "Lcl Translation");
    }
    end(&b, section, 1);

    documents(&b, "", "Take");
    section = beginSection(&b, "Takes");
    take(&b, "Take");
    end(&b, section, 1);
    return writeOut(f, &b);
}

/* <count> models sharing one one-triangle mesh, each with a material and a
   texture of its own, every texture naming Textures/marble.png; with video
   bytes, one Video object holding them is the content of every texture. */
static int writeSharedTextures(FILE* f, unsigned long count, const unsigned char* video, size_t videoSize)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b), at;
    unsigned long i;
    char name[32];
    geometry(&b, GEOMETRY_ID, 1, 1);
    for (i = 0; i < count; ++i) {
        meshModelAt(&b, i);
        snprintf(name, sizeof name, "Mat%lu", i);
        texturedMaterial(&b, MATERIAL_ID + i, name);
        snprintf(name, sizeof name, "Marble%lu", i);
        textureObject(&b, TEXTURE_ID + i, name, "Textures/marble.png");
    }
    if (video) {
        size_t content;
        at = object(&b, "Video", VIDEO_ID, "MarbleClip", "Clip");
        stringRecord(&b, "Type", "Clip");
        stringRecord(&b, "Filename", "Textures/marble.png");
        stringRecord(&b, "RelativeFilename", "Textures/marble.png");
        content = begin(&b, "Content");
        put8(&b, 'R');
        put32(&b, (unsigned long)videoSize);
        put(&b, video, videoSize);
        values(&b, content, 1);
        end(&b, content, 0);
        end(&b, at, 1);
    }
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    for (i = 0; i < count; ++i) {
        placeMesh(&b, MODEL_ID + i, 0, GEOMETRY_ID, MATERIAL_ID + i);
        connection(&b, TEXTURE_ID + i, MATERIAL_ID + i, "DiffuseColor");
        if (video) connection(&b, VIDEO_ID, TEXTURE_ID + i, NULL);
    }
    end(&b, section, 1);
    return writeOut(f, &b);
}

/* Opens <path> for writing, saying why not. */
static FILE* create(const char* path)
{
    FILE* f = fopen(path, "wb");
    if (!f) perror(path);
    return f;
}

/* Closes <path>: the exit status, 0 when it and its writing went well. */
static int finish(FILE* f, int ok, const char* path)
{
    if (fclose(f) != 0 || !ok) {
        perror(path);
        return 1;
    }
    return 0;
}

/* bigfbx textures <count> <file> */
static int texturesMode(int argc, char** argv)
{
    unsigned long count = argc == 4 ? strtoul(argv[2], NULL, 10) : 0;
    FILE* f;
    if (count == 0 || count > 1000000UL) {
        fprintf(stderr, "usage: bigfbx textures <count> <file>\n");
        return 2;
    }
    f = create(argv[3]);
    if (!f) return 1;
    return finish(f, writeSharedTextures(f, count, NULL, 0), argv[3]);
}

/* bigfbx videotextures <count> <image> <file> */
static int videoTexturesMode(int argc, char** argv)
{
    unsigned long count = argc == 5 ? strtoul(argv[2], NULL, 10) : 0;
    unsigned char* bytes = NULL;
    size_t size = 0, got;
    FILE* in;
    FILE* f;
    int ok;
    if (count == 0 || count > 1000000UL) {
        fprintf(stderr, "usage: bigfbx videotextures <count> <image> <file>\n");
        return 2;
    }
    in = fopen(argv[3], "rb");
    if (!in) {
        perror(argv[3]);
        return 1;
    }
    for (;;) {
        bytes = realloc(bytes, size + (1 << 20));
        if (!bytes) exit(1);
        got = fread(bytes + size, 1, 1 << 20, in);
        size += got;
        if (got < (1 << 20)) break;
    }
    fclose(in);
    f = create(argv[4]);
    if (!f) return 1;
    ok = writeSharedTextures(f, count, bytes, size);
    free(bytes);
    return finish(f, ok, argv[4]);
}

static int writeVideoNames(FILE* f, unsigned long textures, unsigned long nameBytes)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b), at;
    unsigned long i;
    char name[32];
    char* long_name = malloc(nameBytes + 1);
    if (!long_name) exit(1);
    memcpy(long_name, "Textures/", nameBytes < 9 ? nameBytes : 9);
    for (i = 9; i < nameBytes; ++i) long_name[i] = 'v';
    long_name[nameBytes] = 0;
    meshModel(&b);
    lambert(&b, MATERIAL_ID, "Mat0");
    for (i = 0; i < textures; ++i) {
        snprintf(name, sizeof name, "T%lu", i);
        textureObject(&b, TEXTURE_ID + i, name, NULL);
    }
    at = object(&b, "Video", VIDEO_ID, "Clip", "Clip");
    stringRecord(&b, "Type", "Clip");
    stringRecord(&b, "FileName", long_name);
    stringRecord(&b, "RelativeFilename", long_name);
    end(&b, at, 1);
    free(long_name);
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    meshConnections(&b);
    connection(&b, MATERIAL_ID, MODEL_ID, NULL);
    for (i = 0; i < textures; ++i) {
        connection(&b, TEXTURE_ID + i, MATERIAL_ID, "DiffuseColor");
        connection(&b, VIDEO_ID, TEXTURE_ID + i, NULL);
    }
    end(&b, section, 1);
    return writeOut(f, &b);
}

static int writePolygon(FILE* f, unsigned long corners)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b), at;
    unsigned long i;
    double* points = malloc(corners * 3 * sizeof *points);
    int* indices = malloc(corners * sizeof *indices);
    if (!points || !indices) exit(1);
    for (i = 0; i < corners; ++i) {
        /* The teeth, then the two corners of the back. */
        const unsigned long teeth = corners - 2;
        points[3 * i] = i < teeth ? (double)i : i == teeth ? (double)(teeth - 1) : 0.0;
        points[3 * i + 1] = 0.0;
        points[3 * i + 2] = i < teeth ? (i % 2 ? 10.0 : 1.0) : -5.0;
        indices[i] = (int)i;
    }
    indices[corners - 1] = ~(int)(corners - 1);
    at = object(&b, "Geometry", GEOMETRY_ID, "Star", "Mesh");
    arrayRecord(&b, "Vertices", 'd', points, 3 * corners, 3 * corners);
    arrayRecord(&b, "PolygonVertexIndex", 'i', indices, corners, corners);
    intRecord(&b, "GeometryVersion", 124);
    end(&b, at, 1);
    free(points);
    free(indices);
    meshModelAt(&b, 0);
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    meshConnections(&b);
    end(&b, section, 1);
    return writeOut(f, &b);
}

static int writePropertyNames(FILE* f, unsigned long count)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b);
    unsigned long i;
    char name[32];
    meshModel(&b);
    lambert(&b, MATERIAL_ID, "Mat0");
    textureObject(&b, TEXTURE_ID, "Marble", "Textures/marble.png");
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    meshConnections(&b);
    connection(&b, MATERIAL_ID, MODEL_ID, NULL);
    for (i = 0; i + 1 < count; ++i) {
        snprintf(name, sizeof name, "P%lu", i);
        connection(&b, TEXTURE_ID, MATERIAL_ID, name);
    }
    connection(&b, TEXTURE_ID, MATERIAL_ID, "DiffuseColor");
    end(&b, section, 1);
    return writeOut(f, &b);
}



static int writeLamberts(FILE* f, unsigned long materials, unsigned long properties)
{
    struct Bytes b = {NULL, 0, 0};
    size_t definitions, type, tmpl, props, section;
    unsigned long i;
    char name[32];
    fileStart(&b);
    definitions = beginSection(&b, "Definitions");
    intRecord(&b, "Version", 100);
    type = begin(&b, "ObjectType");
    str(&b, "Material", 8);
    values(&b, type, 1);
    intRecord(&b, "Count", materials);
    tmpl = begin(&b, "PropertyTemplate");
    str(&b, "FbxSurfaceLambert", 17);
    values(&b, tmpl, 1);
    props = beginSection(&b, "Properties70");
    /* What the game reads comes last, after every other name. */
    for (i = 0; i + 3 < properties; ++i) {
        snprintf(name, sizeof name, "Q%lu", i);
        stringProperty(&b, name, "");
    }
    stringProperty(&b, "ShadingModel", "Lambert");
    colourProperty(&b, "AmbientColor", 0.1, 0.1, 0.1);
    colourProperty(&b, "DiffuseColor", 0.3, 0.6, 0.9);
    end(&b, props, 1);
    end(&b, tmpl, 1);
    end(&b, type, 1);
    end(&b, definitions, 1);

    section = beginSection(&b, "Objects");
    meshModel(&b);
    for (i = 0; i < materials; ++i) {
        snprintf(name, sizeof name, "Mat%lu", i);
        lambert(&b, MATERIAL_ID + i, name);
    }
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    meshConnections(&b);
    for (i = 0; i < materials; ++i) connection(&b, MATERIAL_ID + i, MODEL_ID, NULL);
    end(&b, section, 1);
    return writeOut(f, &b);
}

#define STACKS_ID 6000000000ULL

static void animationStack(struct Bytes* b, unsigned long long id, const char* name)
{
    end(b, object(b, "AnimationStack", id, name, ""), 1);
}

/* Stack <i> of <count>: S0, S1, ... for the first half, "Take" for the rest. */
static void stackName(char* name, size_t size, unsigned long i, unsigned long count)
{
    if (i < count / 2) snprintf(name, size, "S%lu", i);
    else snprintf(name, size, "Take");
}

static int writeStacks(FILE* f, unsigned long count)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section;
    unsigned long i;
    char name[32];
    fileStart(&b);
    documents(&b, "Scene", "Take");

    section = beginSection(&b, "Objects");
    meshModel(&b);
    for (i = 0; i < count; ++i) {
        stackName(name, sizeof name, i, count);
        animationStack(&b, STACKS_ID + i, name);
    }
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    meshConnections(&b);
    end(&b, section, 1);

    section = beginSection(&b, "Takes");
    stringRecord(&b, "Current", "Take");
    for (i = 0; i < count; ++i) {
        stackName(name, sizeof name, i, count);
        take(&b, name);
    }
    end(&b, section, 1);
    return writeOut(f, &b);
}

static int writeSharedMaterialTextures(FILE* f, unsigned long models, unsigned long textures)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b);
    unsigned long i;
    char name[48];
    geometry(&b, GEOMETRY_ID, 1, 1);
    for (i = 0; i < models; ++i) meshModelAt(&b, i);
    lambert(&b, MATERIAL_ID, "Mat0");
    for (i = 0; i < textures; ++i) {
        char file[48];
        snprintf(name, sizeof name, "T%lu", i);
        snprintf(file, sizeof file, "Textures/missing%lu.png", i);
        textureObject(&b, TEXTURE_ID + i, name, file);
    }
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    for (i = 0; i < models; ++i) placeMesh(&b, MODEL_ID + i, 0, GEOMETRY_ID, MATERIAL_ID);
    for (i = 0; i < textures; ++i) connection(&b, TEXTURE_ID + i, MATERIAL_ID, "DiffuseColor");
    end(&b, section, 1);
    return writeOut(f, &b);
}

static int writeLongNames(FILE* f, unsigned long count, unsigned long bytes)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section;
    unsigned long i;
    char name[32];
    char* text = malloc(bytes + 1);
    if (!text) exit(1);
    memset(text, 'n', bytes);
    text[bytes] = 0;
    fileStart(&b);
    documents(&b, "Scene", text);

    section = beginSection(&b, "Objects");
    geometry(&b, GEOMETRY_ID, 1, 1);
    for (i = 0; i < count; ++i) {
        meshModelAt(&b, i);
        snprintf(name, sizeof name, "S%lu", i);
        animationStack(&b, STACKS_ID + i, name);
    }
    end(&b, beginMaterial(&b, MATERIAL_ID, "Mat0", text), 1);
    free(text);
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    for (i = 0; i < count; ++i) placeMesh(&b, MODEL_ID + i, 0, GEOMETRY_ID, MATERIAL_ID);
    end(&b, section, 1);
    return writeOut(f, &b);
}

/* A "P" record of Properties70 holding a number. */
static void numberProperty(struct Bytes* b, const char* name, double value)
{
    size_t p = begin(b, "P");
    str(b, name, strlen(name));
    str(b, "Number", 6);
    str(b, "", 0);
    str(b, "A", 1);
    put8(b, 'D');
    put(b, &value, 8);
    values(b, p, 5);
    end(b, p, 0);
}

/* A link from property <from> of <src> to property <to> of <dst>. */
static void propertyLink(struct Bytes* b, unsigned long long src, const char* from, size_t fromLength,
                         unsigned long long dst, const char* to, size_t toLength)
{
    size_t at = begin(b, "C");
    str(b, "PP", 2);
    put8(b, 'L');
    put64(b, src);
    str(b, from, fromLength);
    put8(b, 'L');
    put64(b, dst);
    str(b, to, toLength);
    values(b, at, 5);
    end(b, at, 0);
}

/* Property k of the chain: a shared prefix, then "L<k>", <bytes> in all
   when that is longer; its length. */
static size_t chainName(char* out, size_t bytes, unsigned long k)
{
    char suffix[32];
    size_t n = (size_t)snprintf(suffix, sizeof suffix, "L%lu", k), pad = bytes > n ? bytes - n : 0;
    memset(out, 'p', pad);
    memcpy(out + pad, suffix, n + 1);
    return pad + n;
}

static int writeLinkChain(FILE* f, unsigned long meshes, unsigned long chain, unsigned long nameBytes,
                          unsigned long others)
{
    static const char* const channels[9] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling",
                                            "RotationOffset", "RotationPivot", "ScalingOffset",
                                            "ScalingPivot", "PreRotation", "PostRotation"};
    struct Bytes b = {NULL, 0, 0};
    const unsigned long long chainModel = MODEL_ID + meshes, endValue = VALUE_ID + 9ULL * meshes;
    size_t section = beginObjects(&b), at, props, n, m;
    unsigned long i, k;
    char* name = malloc(nameBytes + 32);
    char* next = malloc(nameBytes + 32);
    if (!name || !next) exit(1);
    for (i = 0; i < meshes; ++i) bareTriangle(&b, GEOMETRY_ID + i);
    for (i = 0; i < meshes; ++i) meshModelAt(&b, i);
    model(&b, chainModel, "Chain", "Null");
    lambert(&b, MATERIAL_ID, "Grey");
    end(&b, classedObject(&b, "AnimationStack", STACK_ID, "Take", "AnimStack"), 1);
    end(&b, classedObject(&b, "AnimationLayer", LAYER_ID, "", "AnimLayer"), 1);
    for (i = 0; i < 9 * meshes; ++i)
        end(&b, classedObject(&b, "AnimationCurveNode", VALUE_ID + i, "V", "AnimCurveNode"), 1);
    for (i = 0; i <= others; ++i) {
        at = classedObject(&b, "AnimationCurveNode", endValue + i, "V", "AnimCurveNode");
        props = beginSection(&b, "Properties70");
        numberProperty(&b, "d|X", 1.0);
        numberProperty(&b, "d|Y", 1.0);
        numberProperty(&b, "d|Z", 1.0);
        end(&b, props, 1);
        end(&b, at, 1);
    }
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    for (i = 0; i < meshes; ++i) placeMesh(&b, MODEL_ID + i, 0, GEOMETRY_ID + i, MATERIAL_ID);
    connection(&b, chainModel, 0, NULL);
    connection(&b, LAYER_ID, STACK_ID, NULL);
    for (i = 0; i < meshes; ++i) {
        for (k = 0; k < 9; ++k) {
            connection(&b, VALUE_ID + 9ULL * i + k, LAYER_ID, NULL);
            connection(&b, VALUE_ID + 9ULL * i + k, MODEL_ID + i, channels[k]);
            propertyLink(&b, chainModel, "Head", 4, MODEL_ID + i, channels[k], strlen(channels[k]));
        }
    }
    n = chainName(name, nameBytes, 1);
    if (chain > 0) propertyLink(&b, chainModel, name, n, chainModel, "Head", 4);
    for (k = 1; k < chain; ++k) {
        m = chainName(next, nameBytes, k + 1);
        propertyLink(&b, chainModel, next, m, chainModel, name, n);
        memcpy(name, next, m + 1);
        n = m;
    }
    connection(&b, endValue, LAYER_ID, NULL);
    if (chain > 0) connection(&b, endValue, chainModel, name);
    else connection(&b, endValue, chainModel, "Head");
    for (i = 1; i <= others; ++i) {
        chainName(next, nameBytes, chain + i);
        connection(&b, endValue + i, LAYER_ID, NULL);
        connection(&b, endValue + i, chainModel, next);
    }
    end(&b, section, 1);
    free(name);
    free(next);

    documents(&b, "", "Take");
    section = beginSection(&b, "Takes");
    take(&b, "Take");
    end(&b, section, 1);
    return writeOut(f, &b);
}

/* bigfbx distincttextures <count> <pattern> <file>
     Binary 7.4: <count> models sharing the one-triangle mesh, each with a
     material and a texture of its own, texture i naming the file <pattern>
     with its "%d" replaced by i (0 .. <count> - 1): a level of as many
     texture files as textures. */
static int writeDistinctTextures(FILE* f, unsigned long count, const char* pattern)
{
    struct Bytes b = {NULL, 0, 0};
    size_t section = beginObjects(&b);
    const char* mark = strstr(pattern, "%d");
    const size_t head = (size_t)(mark - pattern);
    unsigned long i;
    char name[32];
    char* fileName = malloc(strlen(pattern) + 24);
    if (!fileName) exit(1);
    geometry(&b, GEOMETRY_ID, 1, 1);
    for (i = 0; i < count; ++i) {
        meshModelAt(&b, i);
        snprintf(name, sizeof name, "Mat%lu", i);
        texturedMaterial(&b, MATERIAL_ID + i, name);
        snprintf(name, sizeof name, "Texture%lu", i);
        snprintf(fileName, strlen(pattern) + 24, "%.*s%lu%s", (int)head, pattern, i, mark + 2);
        textureObject(&b, TEXTURE_ID + i, name, fileName);
    }
    free(fileName);
    end(&b, section, 1);

    section = beginSection(&b, "Connections");
    for (i = 0; i < count; ++i) {
        placeMesh(&b, MODEL_ID + i, 0, GEOMETRY_ID, MATERIAL_ID + i);
        connection(&b, TEXTURE_ID + i, MATERIAL_ID + i, "DiffuseColor");
    }
    end(&b, section, 1);
    return writeOut(f, &b);
}

/* bigfbx linkchain <meshes> <chain> <namebytes> [<others>] <file> */
static int linkChainMode(int argc, char** argv)
{
    unsigned long meshes, chain, nameBytes, others;
    FILE* f;
    if (argc != 6 && argc != 7) return 2;
    meshes = strtoul(argv[2], NULL, 10);
    chain = strtoul(argv[3], NULL, 10);
    nameBytes = strtoul(argv[4], NULL, 10);
    others = argc == 7 ? strtoul(argv[5], NULL, 10) : 0;
    if (meshes == 0 || meshes > 1000000UL || chain > 1000000UL || nameBytes > 1000000UL || others > 1000000UL)
        return 2;
    f = create(argv[argc - 1]);
    if (!f) return 1;
    return finish(f, writeLinkChain(f, meshes, chain, nameBytes, others), argv[argc - 1]);
}

static int distinctTexturesMode(int argc, char** argv)
{
    unsigned long count = argc == 5 ? strtoul(argv[2], NULL, 10) : 0;
    FILE* f;
    if (count == 0 || count > 1000000UL || !strstr(argv[3], "%d")) {
        fprintf(stderr, "usage: bigfbx distincttextures <count> <pattern with %%d> <file>\n");
        return 2;
    }
    f = create(argv[4]);
    if (!f) return 1;
    return finish(f, writeDistinctTextures(f, count, argv[3]), argv[4]);
}

int main(int argc, char** argv)
{
    unsigned long count, second = 0;
    const char* mode = argc > 1 ? argv[1] : "";
    const int two = strcmp(mode, "mesh") == 0 || strcmp(mode, "materials") == 0 || strcmp(mode, "videonames") == 0 ||
                    strcmp(mode, "lamberts") == 0 || strcmp(mode, "sharedtextures") == 0 ||
                    strcmp(mode, "longnames") == 0;
    const int one = strcmp(mode, "template") == 0 || strcmp(mode, "keytimes") == 0 || strcmp(mode, "meshes") == 0 ||
                    strcmp(mode, "polygon") == 0 || strcmp(mode, "propnames") == 0 || strcmp(mode, "stacks") == 0;
    FILE* f;
    int ok;
    if (strcmp(mode, "textures") == 0) return texturesMode(argc, argv);
    if (strcmp(mode, "videotextures") == 0) return videoTexturesMode(argc, argv);
    if (strcmp(mode, "linkchain") == 0) return linkChainMode(argc, argv);
    if (strcmp(mode, "distincttextures") == 0) return distinctTexturesMode(argc, argv);
    if (strcmp(mode, "layers") == 0) {
        unsigned long chain, meshes, layers, moved = 1;
        int override = 0, shared = 0, a = 2;
        for (; a < argc; ++a) {
            if (strcmp(argv[a], "override") == 0) override = 1;
            else if (strcmp(argv[a], "shared") == 0) shared = 1;
            else if (strncmp(argv[a], "moved=", 6) == 0) moved = strtoul(argv[a] + 6, NULL, 10);
            else break;
        }
        if (argc - a != 4) return 2;
        chain = strtoul(argv[a], NULL, 10);
        meshes = strtoul(argv[a + 1], NULL, 10);
        layers = strtoul(argv[a + 2], NULL, 10);
        if (chain >= 1000 || meshes == 0 || meshes > 1000000UL || layers > 10000000UL || moved == 0 ||
            moved > chain + meshes)
            return 2;
        f = create(argv[a + 3]);
        if (!f) return 1;
        return finish(f, writeLayers(f, chain, meshes, layers, moved, override, shared), argv[a + 3]);
    }
    if (!(one && argc == 4) && !(two && argc == 5)) {
        fprintf(stderr, "usage: bigfbx template|keytimes|meshes|polygon|propnames|stacks <count> <file>\n"
                        "       bigfbx mesh <triangles> <models> <file>\n"
                        "       bigfbx materials <triangles> <materials> <file>\n"
                        "       bigfbx videonames <textures> <bytes> <file>\n"
                        "       bigfbx lamberts <materials> <properties> <file>\n"
                        "       bigfbx sharedtextures <models> <textures> <file>\n"
                        "       bigfbx longnames <count> <bytes> <file>\n"
                        "       bigfbx textures <count> <file>\n"
                        "       bigfbx videotextures <count> <image> <file>\n"
                        "       bigfbx layers [override] [shared] [moved=<n>] <chain> <meshes> <layers> <file>\n"
                        "       bigfbx linkchain <meshes> <chain> <namebytes> [<others>] <file>\n");
        return 2;
    }
    count = strtoul(argv[2], NULL, 10);
    if (two) second = strtoul(argv[3], NULL, 10);
    if (count == 0 || count > 0xffffffffUL || (two && (second == 0 || second > 1000000UL))) return 2;
    f = create(argv[argc - 1]);
    if (!f) return 1;
    if (strcmp(mode, "template") == 0) ok = writeTemplate(f, count);
    else if (strcmp(mode, "keytimes") == 0) ok = writeKeyTimes(f, count);
    else if (strcmp(mode, "meshes") == 0) ok = writeMeshes(f, 1, count, count, 1);
    else if (strcmp(mode, "mesh") == 0) ok = writeMeshes(f, count, second, 1, 1);
    else if (strcmp(mode, "materials") == 0) ok = writeMeshes(f, count, 1, 1, second);
    else if (strcmp(mode, "videonames") == 0) ok = writeVideoNames(f, count, second);
    else if (strcmp(mode, "polygon") == 0) ok = count >= 3 && writePolygon(f, count);
    else if (strcmp(mode, "propnames") == 0) ok = writePropertyNames(f, count);
    else if (strcmp(mode, "lamberts") == 0) ok = count <= 1000000UL && writeLamberts(f, count, second);
    else if (strcmp(mode, "sharedtextures") == 0) ok = writeSharedMaterialTextures(f, count, second);
    else if (strcmp(mode, "longnames") == 0) ok = writeLongNames(f, count, second);
    else ok = writeStacks(f, count);
    return finish(f, ok, argv[argc - 1]);
}
