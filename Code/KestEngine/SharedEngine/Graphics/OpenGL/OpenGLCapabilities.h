#pragma once
// What the GL driver offers the renderer: the GL version read from GL_VERSION
// and the capability flags decided from the extension list at start-up. The
// graphics system reads them once after its context exists.

/// The capability flags, all false until detected.
struct OpenGLCapabilities
{
    bool bATITC;        ///< AMD/ATI compressed textures
    bool bETC1;         ///< ETC1 compressed textures
    bool bPVRTC;        ///< PowerVR compressed textures
    bool bDrawTexture;  ///< glDrawTex*OES
    bool bNPOT;         ///< textures of any size
    bool bVBO;          ///< vertex buffer objects: the extension, or GL 2.0 and later
    bool bOpenGLES;     ///< an OpenGL ES driver (byte texture coordinates)
};

/// Answers whether the driver lists an extension; user is passed through.
typedef bool (*GLExtensionQuery)(const char* name, void* user);

/// The GL version in a GL_VERSION text as major << 8 | minor; 1.0 (0x100) when
/// the text is missing or has no recognised form.
int ParseGLVersion(const char* versionText);

/// The current context's GL version as major << 8 | minor. The first call in a
/// run logs the text and the version found.
int DetectGLVersion();

/// Decides the flags from a GL_VERSION text and an extension query.
void DecideGLCapabilities(const char* versionText, GLExtensionQuery hasExtension, void* user,
                          OpenGLCapabilities& capabilities);

/// Decides the flags for the current context through libepoxy.
void DetectGLCapabilities(OpenGLCapabilities& capabilities);
