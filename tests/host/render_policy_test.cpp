#include "host/render_policy.h"

#include <gtest/gtest.h>

namespace hmr::host {
namespace {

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
  WebKitSettings* settings = webkit_settings_new();
  WebKitHardwareAccelerationPolicy engine_default =
      webkit_settings_get_hardware_acceleration_policy(settings);
  apply_render_policy(settings, GlRenderer::hardware);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), engine_default);
  apply_render_policy(settings, GlRenderer::software);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_object_unref(settings);
}

}  // namespace
}  // namespace hmr::host
