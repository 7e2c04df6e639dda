/*
 * Checks how the host chooses between hardware and software GL, what that choice means for
 * WebKit's compositing, and how EGL drivers are kept out of the process. The choice itself is
 * tested as a plain function of its inputs; the other functions touch process-wide state, so those
 * tests clear the environment variables first and check them again after the call.
 */
#include "host/render_policy.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

namespace hmr::host {
namespace {

// Without a render node the result is software whatever the variable says, even "0". With a node,
// "1" and "true" force software, while empty, "0" and "false" keep hardware.
TEST(RenderPolicy, SoftwareGlWithoutRenderNodeOrWhenMesaIsToldSo) {
  struct Case {
    int render_nodes;
    const char* libgl_always_software;
    GlRenderer expected;
  } cases[] = {
      {0, "", GlRenderer::software},       {1, "", GlRenderer::hardware},
      {2, "", GlRenderer::hardware},       {1, "1", GlRenderer::software},
      {1, "true", GlRenderer::software},   {1, "0", GlRenderer::hardware},
      {1, "false", GlRenderer::hardware},  {0, "0", GlRenderer::software},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gl_renderer_from(c.render_nodes, c.libgl_always_software), c.expected)
        << c.render_nodes << " nodes, LIBGL_ALWAYS_SOFTWARE=" << c.libgl_always_software;
  }
}

TEST(RenderPolicy, OnlySoftwareGlTurnsCompositingOff) {
  EXPECT_EQ(acceleration_policy_for(GlRenderer::software),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // No value means that no policy is imposed for hardware GL.
  EXPECT_EQ(acceleration_policy_for(GlRenderer::hardware), std::nullopt);
}

TEST(RenderPolicy, TheEnvironmentOfLaterProcessesIsLeftAsItWas) {
  for (GlRenderer renderer : {GlRenderer::hardware, GlRenderer::software}) {
    for (const char* name : {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER",
                             "__EGL_VENDOR_LIBRARY_DIRS", "__EGL_VENDOR_LIBRARY_FILENAMES"}) {
      // Cleared first, so that a variable found after the call can only come from
      // configure_engine_for.
      unsetenv(name);
    }
    configure_engine_for(renderer);
    for (const char* name : {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER",
                             "__EGL_VENDOR_LIBRARY_DIRS", "__EGL_VENDOR_LIBRARY_FILENAMES"}) {
      EXPECT_EQ(getenv(name), nullptr) << name;
    }
  }
}

// Each test runs in a process of its own, so the drivers kept out here stay
// out of no other test.
TEST(RenderPolicy, EglDriversStayOutOfThisProcessOnceTheListWasReadEmpty) {
  unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
  unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  // Must come before the first EGL call in the process, because the driver list is read once and
  // then kept.
  EXPECT_TRUE(keep_egl_drivers_out());
  // The environment is as it was, for the processes started later.
  EXPECT_EQ(getenv("__EGL_VENDOR_LIBRARY_DIRS"), nullptr);
  EXPECT_EQ(eglGetDisplay(EGL_DEFAULT_DISPLAY), EGL_NO_DISPLAY);
  EXPECT_EQ(eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
            EGL_NO_DISPLAY);
}

TEST(RenderPolicy, EglDriversTheUserChoseAreLeftAlone) {
  for (const char* chosen : {"__EGL_VENDOR_LIBRARY_DIRS", "__EGL_VENDOR_LIBRARY_FILENAMES"}) {
    setenv(chosen, "/usr/share/glvnd/egl_vendor.d", 1);
    EXPECT_FALSE(keep_egl_drivers_out()) << chosen;
    EXPECT_STREQ(getenv(chosen), "/usr/share/glvnd/egl_vendor.d") << chosen;
    // Cleared again so that the second turn tests its variable alone.
    unsetenv(chosen);
  }
}

}  // namespace
}  // namespace hmr::host
