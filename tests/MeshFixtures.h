// Helpers for tests that hand-build meshes on a live GL context and watch the
// console: buffer upload as the scene conversion does it, and a capture of
// std::cout.
#pragma once

#include "scene/Mesh.h"

#include <GL/glew.h>

#include <iostream>
#include <sstream>

// Hands the mesh's position, normal and index arrays to three new GL buffers
// and points its client-array data at the arrays; the mesh then counts as bound.
inline void uploadMeshBuffers(Mesh& mesh)
{
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    mesh.positionBuffer = buffers[0];
    mesh.normalBuffer = buffers[1];
    mesh.indexBuffer = buffers[2];
    glBindBuffer(GL_ARRAY_BUFFER, mesh.positionBuffer);
    glBufferData(GL_ARRAY_BUFFER, mesh.positions.size() * sizeof(float), mesh.positions.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.normalBuffer);
    glBufferData(GL_ARRAY_BUFFER, mesh.normals.size() * sizeof(float), mesh.normals.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * sizeof(int), mesh.indices.data(),
                 GL_STATIC_DRAW);
    mesh.positionData = mesh.positions.data();
    mesh.normalData = mesh.normals.data();
    mesh.indexData = mesh.indices.data();
    mesh.buffersBound = true;
}

// Everything written to std::cout while it lives ends up in text.
struct Console {
    std::ostringstream text;
    std::streambuf* old;
    Console() : old(std::cout.rdbuf(text.rdbuf())) {}
    ~Console() { std::cout.rdbuf(old); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
};
