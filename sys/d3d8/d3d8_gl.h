// The OpenGL 3.3 entry points the Direct3D 8 stand-in uses, loaded through SDL. This list is
// the whole of the GL we depend on.
#pragma once

// Prototypes are declared only so that decltype can name each entry point's type; every
// call goes through the loaded pointers.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

// Each entry is a GL entry point's name without its "gl" prefix, and the macro calls X once per
// entry. D3D8GL::Load expands it into a lookup of "gl" followed by the name through
// SDL_GL_GetProcAddress, so every name listed here is required: a context without it fails Load,
// which reports that name as missing. A new name also needs a prototype from SDL_opengl.h with
// GL_GLEXT_PROTOTYPES, or decltype(&::glName) in D3D8GL does not compile.
#define D3D8_GL_FUNCTIONS(X)               \
    X(GetString)                           \
    X(GetIntegerv)                         \
    X(GetError)                            \
    X(Flush)                               \
    X(Finish)                              \
    X(FenceSync)                           \
    X(ClientWaitSync)                      \
    X(DeleteSync)                          \
    X(Enable)                              \
    X(Disable)                             \
    X(Viewport)                            \
    X(Scissor)                             \
    X(DepthRange)                          \
    X(ClearColor)                          \
    X(ClearDepth)                          \
    X(Clear)                               \
    X(DepthFunc)                           \
    X(DepthMask)                           \
    X(CullFace)                            \
    X(FrontFace)                           \
    X(BlendFunc)                           \
    X(BlendEquation)                       \
    X(ColorMask)                           \
    X(PixelStorei)                         \
    X(ReadPixels)                          \
    X(ReadBuffer)                          \
    X(DrawBuffer)                          \
    X(GenTextures)                         \
    X(DeleteTextures)                      \
    X(BindTexture)                         \
    X(TexImage2D)                          \
    X(TexSubImage2D)                       \
    X(TexParameteri)                       \
    X(ActiveTexture)                       \
    X(GenSamplers)                         \
    X(DeleteSamplers)                      \
    X(BindSampler)                         \
    X(SamplerParameteri)                   \
    X(GenFramebuffers)                     \
    X(DeleteFramebuffers)                  \
    X(BindFramebuffer)                     \
    X(FramebufferTexture2D)                \
    X(FramebufferRenderbuffer)             \
    X(CheckFramebufferStatus)              \
    X(GetFramebufferAttachmentParameteriv) \
    X(BlitFramebuffer)                     \
    X(GenRenderbuffers)                    \
    X(DeleteRenderbuffers)                 \
    X(BindRenderbuffer)                    \
    X(RenderbufferStorage)                 \
    X(GenBuffers)                          \
    X(DeleteBuffers)                       \
    X(BindBuffer)                          \
    X(BufferData)                          \
    X(MapBufferRange)                      \
    X(FlushMappedBufferRange)              \
    X(UnmapBuffer)                         \
    X(GenVertexArrays)                     \
    X(DeleteVertexArrays)                  \
    X(BindVertexArray)                     \
    X(EnableVertexAttribArray)             \
    X(VertexAttribPointer)                 \
    X(DrawElementsBaseVertex)              \
    X(DrawRangeElementsBaseVertex)         \
    X(DrawArrays)                          \
    X(CreateShader)                        \
    X(ShaderSource)                        \
    X(CompileShader)                       \
    X(GetShaderiv)                         \
    X(GetShaderInfoLog)                    \
    X(DeleteShader)                        \
    X(CreateProgram)                       \
    X(AttachShader)                        \
    X(BindAttribLocation)                  \
    X(LinkProgram)                         \
    X(GetProgramiv)                        \
    X(GetProgramInfoLog)                   \
    X(DeleteProgram)                       \
    X(UseProgram)                          \
    X(GetUniformLocation)                  \
    X(Uniform1i)                           \
    X(Uniform1iv)                          \
    X(Uniform2f)                           \
    X(Uniform4f)                           \
    X(UniformMatrix4fv)

// Entry points of extensions we use only where the driver offers them (GL_ARB_clip_control).
#define D3D8_GL_OPTIONAL_FUNCTIONS(X) X(ClipControl)

// One pointer per entry point, null until Load fills it. Calls go through these members
// (gl.CreateShader, gl.BindVertexArray), so each Device calls through the pointers it loaded
// itself. After a successful Load, ClipControl is the only member that may still be null: it is
// looked up only when GL_ARB_clip_control is offered.
struct D3D8GL {
// Pasting "gl" onto the name gives the prototype, and decltype of its address gives the member
// that exact pointer type. For example, GetString becomes member GetString of type
// decltype(&::glGetString), which is the type Load casts SDL's untyped pointer to.
#define D3D8_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    // The required list is expanded first, then the optional one. Load walks only the required
    // list, so an optional member keeps its nullptr initialiser unless it is set separately, as
    // Load does for ClipControl.
    D3D8_GL_FUNCTIONS(D3D8_GL_MEMBER)
    D3D8_GL_OPTIONAL_FUNCTIONS(D3D8_GL_MEMBER)
#undef D3D8_GL_MEMBER
    // Loads every entry point of the current context; false names the first one missing. An
    // optional one stays null when its extension is not offered.
    bool Load(const char** missing);
};
