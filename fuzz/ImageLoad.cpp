#include "fuzz/ImageLoad.h"

#include "scene/ImageHeader.h"
#include "scene/Mesh.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <IL/il.h>

namespace imageload {

namespace {

bool upload(TextureImage* image)
{
    if (!image) return false;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image->pixels);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image->width, image->height, GL_RGBA, GL_UNSIGNED_BYTE,
                      image->pixels);
    while (glGetError() != GL_NO_ERROR) {
    }
    glDeleteTextures(1, &texture);
    delete[] image->pixels;
    delete image;
    return true;
}

// DevIL is set up as the game does it, and shut down after each image: the
// game keeps its DevIL images, which a long run would otherwise pile up.
struct DevilSession {
    DevilSession()
    {
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ilInit();
    }
    ~DevilSession() { ilShutDown(); }
};

} // namespace

bool loadAndUpload(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    DevilSession devil;
    return upload(loadImageData(data, size, name, nullptr));
}

bool loadAndUploadFile(const std::string& path)
{
    DevilSession devil;
    return upload(loadImageFile(path, nullptr));
}

std::string nameForBytes(const std::uint8_t* data, std::size_t size)
{
    return readImageHeader(data, size, "image").format == ImageFormat::None ? "image.tga" : "image";
}

} // namespace imageload
