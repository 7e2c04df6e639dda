/*
 * Puts together one self-contained HTML page in German or English from fixed text tables and
 * returns it as a string. The engine watcher loads that string under kEngineStoppedUri with the
 * user scripts removed, so both buttons are plain links whose addresses follow_engine_stopped_link
 * compares. The styles are inline, so the page fetches nothing further.
 */
#include "host/engine_stopped_page.h"

namespace hmr::host {
namespace {

// The tables below fill these fields by position, so a new or moved field has to change in both
// tables at once. The strings go into the HTML unescaped and therefore must hold no raw markup
// characters.
struct Texts {
  const char* lang;
  const char* heading;
  const char* what;
  const char* way_out;
  const char* start_afresh;
  const char* close_window;
};

constexpr Texts kGerman = {
    "de",
    "Die Anzeige wurde angehalten",
    "Die Anzeige ist mehrmals kurz hintereinander abgestürzt und wird deshalb nicht mehr von "
    "selbst neu gestartet.",
    "Sie können leer neu beginnen, ohne die zuletzt geöffneten Dateien, oder das Fenster "
    "schliessen. Dateien, bei denen die Anzeige stehen geblieben ist, werden nur noch als Fehler "
    "gezeigt.",
    "Leer neu beginnen",
    "Fenster schliessen",
};

constexpr Texts kEnglish = {
    "en",
    "The display was stopped",
    "The display crashed several times in quick succession and is therefore no longer restarted "
    "by itself.",
    "You can start afresh, without the files that were open, or close the window. Files the "
    "display stopped on are only shown as errors.",
    "Start afresh",
    "Close window",
};

}  // namespace

std::string engine_stopped_page(std::string_view lang) {
  // The match is exact: "de" picks German, while "de-CH" and "DE" both get English.
  const Texts& t = lang == "de" ? kGerman : kEnglish;
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"";
  html += t.lang;
  html +=
      "\"><head><meta charset=\"utf-8\"><title>Tarqel Halvenmoor</title>"
      "<meta name=\"color-scheme\" content=\"dark light\"><style>"
      "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "font:14px/1.5 system-ui,sans-serif;background:#1e1f22;color:#e6e6e6}"
      "@media (prefers-color-scheme:light){body{background:#f4f4f5;color:#1e1f22}}"
      "main{max-width:34em;padding:2em}h1{font-size:1.3em;margin:0 0 .6em}"
      "nav{display:flex;gap:.8em;margin-top:1.4em}"
      "a{padding:.45em 1em;border-radius:6px;border:1px solid #5a5d63;color:inherit;"
      "text-decoration:none}a.primary{background:#3d8bfd;border-color:#3d8bfd;color:#fff}"
      "</style></head><body><main><h1>";
  html += t.heading;
  html += "</h1><p>";
  html += t.what;
  html += "</p><p>";
  html += t.way_out;
  html += "</p><nav><a class=\"primary\" href=\"";
  html += kStartAfreshUri;
  html += "\">";
  html += t.start_afresh;
  html += "</a><a href=\"";
  html += kCloseWindowUri;
  html += "\">";
  html += t.close_window;
  html += "</a></nav></main></body></html>\n";
  return html;
}

}  // namespace hmr::host
