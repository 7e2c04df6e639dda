#include "host/render_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
  EXPECT_EQ(acceleration_policy_for(GlRenderer::software),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(acceleration_policy_for(GlRenderer::hardware), std::nullopt);
}

TEST(RenderPolicy, SoftwareGlTurnsBufferSharingOffUnlessTheUserChose) {
  constexpr const char* kVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
  unsetenv(kVariable);
  configure_engine_for(GlRenderer::hardware);
  EXPECT_EQ(getenv(kVariable), nullptr);
  configure_engine_for(GlRenderer::software);
  EXPECT_STREQ(getenv(kVariable), "1");
  setenv(kVariable, "0", 1);
  configure_engine_for(GlRenderer::software);
  EXPECT_STREQ(getenv(kVariable), "0");
  unsetenv(kVariable);
}

}  // namespace
}  // namespace hmr::host
