/*
 * Runs image bytes or a file through the game's loaders and, when an image comes back, uploads it
 * as a mipmapped texture, then deletes the texture, the pixels and the image. DevIL is set up once
 * per process, before the first load.
 */
#include "fuzz/ImageLoad.h"

#include "image/ImageHeader.h"
#include "scene/TextureLoading.h"

#include <GL/glew.h>
#include <IL/il.h>

namespace imageload {

namespace {

bool upload(TextureImage* image)
{
    if (!image) return false;
    GLuint texture = uploadTexture(*image, true);
    // Drains every pending GL error, so a failed upload does not surface in later glGetError
    // checks.
    while (glGetError() != GL_NO_ERROR) {
    }
    glDeleteTextures(1, &texture);
    delete[] image->pixels;
    delete image;
    return true;
}

// DevIL is set up once, as the game does it.
void setUpDevil()
{
    static const bool done = [] {
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ilInit();
        return true;
    }();
    (void)done;
}

} // namespace

bool loadAndUpload(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    setUpDevil();
    return upload(loadImageData(data, size, name, nullptr));
}

bool loadAndUploadFile(const std::string& path)
{
    setUpDevil();
    return upload(loadImageFile(path, nullptr));
}

std::string nameForBytes(const std::uint8_t* data, std::size_t size)
{
    return readImageHeader(data, size, "image").format == ImageFormat::None ? "image.tga" : "image";
}

} // namespace imageload
