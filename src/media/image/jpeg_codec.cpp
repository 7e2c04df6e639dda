// JPEG through libjpeg-turbo. libjpeg reports fatal errors by calling
// error_exit, whose default ends the process; ours longjmps back to the stage
// that started the call. Every piece of state a stage touches lives in one
// heap object (JpegJob), so the jump never skips a C++ destructor and no
// local is left indeterminate.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media/image/area_scaler.h"
#include "media/image/codec_internal.h"
#include "media/image/jpeg_dc_scan.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace hmr::media::image::detail {
namespace {

// Large reads keep libjpeg-turbo on its fast Huffman path (it falls back to
// the slow one near the end of each buffer).
constexpr std::size_t kSourceBufferSize = 256 * 1024;

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 256];
  bool message_set;
  bool over_limit;  // message is the decode limit's own text
};

[[noreturn]] void error_exit(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  if (!error->message_set && cinfo->is_decompressor &&
      cinfo->err->msg_code == JERR_NO_BACKING_STORE) {
    // What libjpeg says when its buffers would pass max_memory_to_use.
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    {
      const std::string text =
          decode_limit_text(decompress->image_width, decompress->image_height);
      std::snprintf(error->message, sizeof error->message, "%s", text.c_str());
    }
    error->message_set = true;
    error->over_limit = true;
  }
  if (!error->message_set) {
    (*cinfo->err->format_message)(cinfo, error->message);
    error->message_set = true;
  }
  std::longjmp(error->jump, 1);
}

// Encoder warnings are not shown.
void output_message(j_common_ptr) {}

struct JpegSource {
  jpeg_source_mgr pub;
  Input* input;
  std::uint8_t* buffer;  // kSourceBufferSize bytes, owned by the job
  bool ended;            // no more data is handed out, only end-of-image
};

// Decoder warnings mostly mean damaged data that libjpeg decodes around:
// stray bytes before a marker, a bad Huffman code, a scan or a file cut
// short. Camera files often carry one of these, and none costs more work than
// a clean file, so they are not errors. A scan that repeats coefficient bits
// already read (an inconsistent progression) is different: it is where a
// hostile file makes each scan run over the whole picture once more. The data
// ends there; the picture keeps the scans before it, as for a file cut short.
void emit_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  ++cinfo->err->num_warnings;
  if (cinfo->err->msg_code == JWRN_BOGUS_PROGRESSION && cinfo->is_decompressor) {
    auto* source = reinterpret_cast<JpegSource*>(reinterpret_cast<j_decompress_ptr>(cinfo)->src);
    source->ended = true;
    source->pub.bytes_in_buffer = 0;
  }
}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

[[noreturn]] void fail_with(j_decompress_ptr cinfo, const char* text) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(error->message, sizeof error->message, "%s", text);
  error->message_set = true;
  std::longjmp(error->jump, 1);
}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  std::size_t got = 0;
  if (!source->ended) {
    Result<std::size_t> read = source->input->read({source->buffer, kSourceBufferSize});
    if (!read) {
      std::string text = read.error();
      // Copy out before leaving the scope: the jump must not skip `text`.
      auto* error = reinterpret_cast<JpegError*>(cinfo->err);
      std::snprintf(error->message, sizeof error->message, "%s", text.c_str());
      error->message_set = true;
    } else {
      got = *read;
    }
  }
  if (reinterpret_cast<JpegError*>(cinfo->err)->message_set) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
  }
  if (got == 0) {
    // The data ended early: hand libjpeg an end-of-image marker, as its own
    // file source does, so that a cut-off scan still yields a picture.
    if (!source->ended) WARNMS(cinfo, JWRN_JPEG_EOF);
    source->ended = true;
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = got;
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  if (count <= 0) return;
  if (source->ended) {
    // Past the end nothing is left to skip but the end-of-image marker.
    source->pub.bytes_in_buffer = 0;
    return;
  }
  std::size_t skip = static_cast<std::size_t>(count);
  if (skip <= source->pub.bytes_in_buffer) {
    source->pub.next_input_byte += skip;
    source->pub.bytes_in_buffer -= skip;
    return;
  }
  skip -= source->pub.bytes_in_buffer;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = source->buffer;
  bool failed = false;
  {
    Status moved = source->input->seek(source->input->tell() + skip);
    failed = !moved;
  }
  if (failed) fail_with(cinfo, "seek failed");
}

// Called between the rows libjpeg reads; for a file of several scans it
// sees each new scan before any of its data is decoded.
void progress_monitor(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number <= kMaxJpegScans) return;
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(error->message, sizeof error->message, "the picture has more than %d scans",
                kMaxJpegScans);
  error->message_set = true;
  std::longjmp(error->jump, 1);
}

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError error;
  JpegSource source;
  jpeg_progress_mgr progress;
  bool created = false;
  std::unique_ptr<std::uint8_t[]> buffer{new std::uint8_t[kSourceBufferSize]};  // not zeroed
  std::vector<std::uint8_t> cmyk_row;
  std::vector<std::uint8_t> strip;
  ~JpegJob() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

std::unique_ptr<JpegJob> make_job(Input& input) {
  auto job = std::make_unique<JpegJob>();
  std::memset(&job->cinfo, 0, sizeof job->cinfo);
  std::memset(&job->error, 0, sizeof job->error);
  std::memset(&job->source.pub, 0, sizeof job->source.pub);
  std::memset(&job->progress, 0, sizeof job->progress);
  job->source.input = &input;
  job->source.buffer = job->buffer.get();
  job->source.ended = false;
  job->cinfo.err = jpeg_std_error(&job->error.pub);
  job->error.pub.error_exit = error_exit;
  job->error.pub.emit_message = emit_message;
  job->progress.progress_monitor = progress_monitor;
  return job;
}

// Reads everything up to the first scan; keeps the APP1 segments (EXIF).
bool stage_header(JpegJob* job) {
  if (setjmp(job->error.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  job->cinfo.progress = &job->progress;  // jpeg_create_decompress clears it
  // Lowered by the picture's size before decompressing (decode_jpeg).
  job->cinfo.mem->max_memory_to_use = static_cast<long>(kDecodeLimitBytes);
  job->source.pub.init_source = init_source;
  job->source.pub.fill_input_buffer = fill_input_buffer;
  job->source.pub.skip_input_data = skip_input_data;
  job->source.pub.resync_to_restart = jpeg_resync_to_restart;
  job->source.pub.term_source = term_source;
  job->cinfo.src = &job->source.pub;
  jpeg_save_markers(&job->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&job->cinfo, TRUE);
  return true;
}

bool stage_scale(JpegJob* job, unsigned scale_num) {
  if (setjmp(job->error.jump)) return false;
  job->cinfo.scale_num = scale_num;
  job->cinfo.scale_denom = 8;
  jpeg_calc_output_dimensions(&job->cinfo);
  return true;
}

// Adobe writes CMYK inverted (0 = full ink); others store it plainly. `out`
// may be `in`: each pixel is written no further than it was read.
void cmyk_to_rgb(const std::uint8_t* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = inverted ? in[0] : 255u - in[0];
    unsigned m = inverted ? in[1] : 255u - in[1];
    unsigned y = inverted ? in[2] : 255u - in[2];
    unsigned k = inverted ? in[3] : 255u - in[3];
    out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
}

bool stage_pixels(JpegJob* job, std::uint8_t* pixels, std::size_t stride) {
  if (setjmp(job->error.jump)) return false;
  jpeg_start_decompress(&job->cinfo);
  const bool cmyk = job->cinfo.out_color_space == JCS_CMYK;
  const bool inverted = job->cinfo.saw_Adobe_marker;
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    std::uint8_t* row = pixels + stride * job->cinfo.output_scanline;
    JSAMPROW target = cmyk ? job->cmyk_row.data() : row;
    if (jpeg_read_scanlines(&job->cinfo, &target, 1) != 1) break;
    if (cmyk) cmyk_to_rgb(job->cmyk_row.data(), row, job->cinfo.output_width, inverted);
  }
  jpeg_finish_decompress(&job->cinfo);
  return true;
}

// Rows read a strip at a time (job->strip, kStripRows rows) and handed to
// the scaler, so that only the shrunk picture is held.
constexpr int kStripRows = 16;

bool stage_scaled_pixels(JpegJob* job, AreaScaler* scaler, std::size_t stride) {
  if (setjmp(job->error.jump)) return false;
  jpeg_start_decompress(&job->cinfo);
  const bool cmyk = job->cinfo.out_color_space == JCS_CMYK;
  const bool inverted = job->cinfo.saw_Adobe_marker;
  JSAMPROW rows[kStripRows];
  for (int r = 0; r < kStripRows; ++r) rows[r] = job->strip.data() + stride * r;
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&job->cinfo, rows, kStripRows);
    if (got == 0) break;
    for (JDIMENSION r = 0; r < got; ++r) {
      if (cmyk) cmyk_to_rgb(rows[r], rows[r], job->cinfo.output_width, inverted);
      scaler->push_row(rows[r]);
    }
  }
  jpeg_finish_decompress(&job->cinfo);
  return true;
}

// True for a YCbCr file whose every component leaves libjpeg's IDCT at the
// output size, as subsampled colour does at 1/2 and 1/4 (libjpeg scales its
// IDCT up instead of upsampling): then its planes can be read as they are,
// without the pass that interleaves them, each shrunk by a scaler of its own.
bool planes_at_output_size(const jpeg_decompress_struct& cinfo) {
  if (cinfo.out_color_space != JCS_YCbCr || cinfo.num_components != 3) return false;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    if (component.h_samp_factor * component.DCT_scaled_size !=
            cinfo.max_h_samp_factor * cinfo.min_DCT_scaled_size ||
        component.v_samp_factor * component.DCT_scaled_size !=
            cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size) {
      return false;
    }
  }
  return true;
}

// The bytes of one call's rows of the three planes: a row of blocks each.
std::size_t plane_rows_bytes(const jpeg_decompress_struct& cinfo) {
  const std::size_t rows = static_cast<std::size_t>(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
  std::size_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    bytes += rows * component.width_in_blocks * static_cast<std::size_t>(component.DCT_scaled_size);
  }
  return bytes;
}

// The planes read a row of blocks at a time into job->strip, each row to
// its component's scaler.
bool stage_scaled_planes(JpegJob* job, AreaScaler* const* scalers) {
  if (setjmp(job->error.jump)) return false;
  jpeg_decompress_struct& cinfo = job->cinfo;
  cinfo.raw_data_out = TRUE;
  jpeg_start_decompress(&cinfo);
  // At most 4 sampling steps of 8 rows.
  constexpr int kMaxRows = 4 * 8;
  const int rows = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
  if (rows > kMaxRows) fail_with(&cinfo, "the sampling factors are out of range");
  JSAMPROW pointers[3][kMaxRows];
  JSAMPARRAY planes[3];
  std::uint8_t* next = job->strip.data();
  for (int c = 0; c < 3; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    const std::size_t width = component.width_in_blocks * static_cast<std::size_t>(component.DCT_scaled_size);
    for (int r = 0; r < rows; ++r, next += width) pointers[c][r] = next;
    planes[c] = pointers[c];
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION first = cinfo.output_scanline;
    const JDIMENSION got = jpeg_read_raw_data(&cinfo, planes, static_cast<JDIMENSION>(rows));
    if (got == 0) break;
    const JDIMENSION useful = std::min<JDIMENSION>(got, cinfo.output_height - first);
    for (int c = 0; c < 3; ++c) {
      for (JDIMENSION r = 0; r < useful; ++r) scalers[c]->push_row(pointers[c][r]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

Error job_error(const JpegJob& job) {
  if (job.error.over_limit) return Error{job.error.message};
  return Error{decode_error("JPEG", job.error.message_set ? job.error.message : "unknown error")};
}

std::optional<Orientation> jpeg_orientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6) continue;
    if (std::memcmp(marker->data, "Exif\0\0", 6) != 0) continue;
    return orientation_from_exif({marker->data, marker->data_length});
  }
  return std::nullopt;
}

PixelLayout output_layout(const jpeg_decompress_struct& cinfo) {
  return cinfo.jpeg_color_space == JCS_GRAYSCALE ? PixelLayout::kL8 : PixelLayout::kRgb8;
}

unsigned scaled_side(JDIMENSION side, unsigned scale_num) {
  return static_cast<unsigned>((std::uint64_t{side} * scale_num + 7) / 8);
}

// The DC decoder holds the whole scan in memory; larger scans are left to
// libjpeg, which streams them, so that eight thumbnail workers stay within
// about half a gigabyte even on huge files.
constexpr std::uint64_t kMaxDcScanBytes = 64ull * 1024 * 1024;

// Reads from the input's position to the marker that ends the first scan
// (any but RSTn), or to the end of the data: the DC decoder reads nothing
// after it, so what follows the picture (a second image, a video) is not
// read either. nullopt past kMaxDcScanBytes or on a read error.
std::optional<std::vector<std::uint8_t>> read_first_scan(Input& input) {
  constexpr std::size_t kChunk = 1024 * 1024;
  // Room for the rest of the file within the cap, and for the DC decoder's
  // padding, so that a photo is read without being moved.
  std::uint64_t rest = kMaxDcScanBytes;
  if (Result<std::uint64_t> size = input.size(); size && *size >= input.tell()) {
    rest = std::min<std::uint64_t>(*size - input.tell(), kMaxDcScanBytes);
  }
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(rest) + 64 * 1024);
  // Most photos end with their end-of-image marker: then all that is left is
  // the scan, read at once without looking for its end.
  const std::uint64_t start = input.tell();
  if (rest >= 2 && rest < kMaxDcScanBytes) {
    std::uint8_t last[2] = {};
    const bool ends_with_eoi = input.seek(start + rest - 2).ok() &&
                               input.read_exact(last, "the file ended early").ok() &&
                               last[0] == 0xFF && last[1] == 0xD9;
    if (!input.seek(start).ok()) return std::nullopt;
    if (ends_with_eoi) {
      data.resize(static_cast<std::size_t>(rest));
      if (!input.read_exact(data, "the file ended early").ok()) return std::nullopt;
      return data;
    }
  }
  std::size_t scanned = 0;  // bytes known to hold no marker that ends the scan
  while (data.size() < kMaxDcScanBytes) {
    const std::size_t old_size = data.size();
    const std::size_t want = old_size < rest ? std::min<std::size_t>(kChunk, rest - old_size) : kChunk;
    data.resize(old_size + want);
    Result<std::size_t> got = input.read({data.data() + old_size, want});
    if (!got) return std::nullopt;
    data.resize(old_size + *got);
    for (std::size_t i = scanned; i + 1 < data.size(); ++i) {
      const void* found = std::memchr(data.data() + i, 0xFF, data.size() - 1 - i);
      if (!found) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data.data());
      const std::uint8_t next = data[i + 1];
      if (next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return data;
    }
    scanned = data.empty() ? 0 : data.size() - 1;
    if (*got < want) return data;  // the end of the data
  }
  return std::nullopt;
}

void copy_table(const JHUFF_TBL& table, HuffmanSpec& spec) {
  std::memcpy(spec.counts.data(), table.bits, spec.counts.size());
  std::memcpy(spec.symbols.data(), table.huffval, spec.symbols.size());
}

// True when the scan's component names tables that exist. jpeg_read_header
// stores the file's selectors unchecked (4 bits in SOS, a whole byte in
// SOF); libjpeg checks them only in jpeg_start_decompress, which the DC path
// never calls.
bool tables_defined(const jpeg_decompress_struct& cinfo, const jpeg_component_info& component) {
  const int quant = component.quant_tbl_no;
  const int dc = component.dc_tbl_no;
  const int ac = component.ac_tbl_no;
  if (quant < 0 || quant >= NUM_QUANT_TBLS || dc < 0 || dc >= NUM_HUFF_TBLS || ac < 0 ||
      ac >= NUM_HUFF_TBLS) {
    return false;
  }
  return cinfo.quant_tbl_ptrs[quant] && cinfo.dc_huff_tbl_ptrs[dc] && cinfo.ac_huff_tbl_ptrs[ac];
}

// The 1/8 picture from the DC coefficients alone, for the files that
// decoder covers (see jpeg_dc_scan.h); nullopt leaves the job to libjpeg,
// with the input where libjpeg expects it. Everything libjpeg would refuse
// when starting to decompress is declined here or in decode_dc_scan (table
// selectors and definitions here; Huffman code space, sampling factors,
// component count and sizes there), so libjpeg gives its own error text.
std::optional<Image> decode_from_dc(const JpegJob& job, Input& input, Size at_least) {
  const jpeg_decompress_struct& cinfo = job.cinfo;
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8) return std::nullopt;
  if (cinfo.comps_in_scan != cinfo.num_components) return std::nullopt;
  const bool gray = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool ycc = cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_YCbCr;
  if (!gray && !ycc) return std::nullopt;

  // By table number, so that components sharing a table share its decoder.
  std::array<HuffmanSpec, NUM_HUFF_TBLS> dc_specs;
  std::array<HuffmanSpec, NUM_HUFF_TBLS> ac_specs;
  DcScanFrame frame;
  frame.width = cinfo.image_width;
  frame.height = cinfo.image_height;
  frame.restart_interval = cinfo.restart_interval;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info* component = cinfo.cur_comp_info[i];
    if (component != &cinfo.comp_info[i]) return std::nullopt;  // scan order is output order
    if (!tables_defined(cinfo, *component)) return std::nullopt;
    const JQUANT_TBL* quant = cinfo.quant_tbl_ptrs[component->quant_tbl_no];
    const JHUFF_TBL* dc = cinfo.dc_huff_tbl_ptrs[component->dc_tbl_no];
    const JHUFF_TBL* ac = cinfo.ac_huff_tbl_ptrs[component->ac_tbl_no];
    HuffmanSpec& dc_spec = dc_specs[component->dc_tbl_no];
    HuffmanSpec& ac_spec = ac_specs[component->ac_tbl_no];
    copy_table(*dc, dc_spec);
    copy_table(*ac, ac_spec);
    frame.components.push_back({static_cast<unsigned>(component->h_samp_factor),
                                static_cast<unsigned>(component->v_samp_factor),
                                quant->quantval[0], &dc_spec, &ac_spec});
  }

  const std::uint64_t resume = input.tell();
  if (resume < job.source.pub.bytes_in_buffer) return std::nullopt;
  const std::uint64_t start = resume - job.source.pub.bytes_in_buffer;
  std::optional<std::vector<std::uint8_t>> data;
  if (input.seek(start).ok()) data = read_first_scan(input);
  if (!input.seek(resume).ok() || !data) return std::nullopt;
  return decode_dc_scan(frame, std::move(*data), at_least);
}

void choose_output_colors(jpeg_decompress_struct& cinfo) {
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    default: cinfo.out_color_space = JCS_RGB; break;
  }
}

// What libjpeg holds beside the rows and coefficients counted below: its
// structs, Huffman, quantisation, IDCT and colour tables and the slack of
// its pools (measured at under 100 KiB; rounded up generously).
constexpr std::uint64_t kLibjpegStateBytes = 1ull << 20;

// The APP1 segments libjpeg keeps for the EXIF orientation, with their
// records.
std::uint64_t saved_marker_bytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t bytes = 0;
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
    bytes += marker->data_length + sizeof(*marker) + 64;
  }
  return bytes;
}

// The most libjpeg holds while decoding at the scale jpeg_calc_output_dimensions
// chose: for each component its context rows (three row groups of 8 pixel
// rows per sampling step), the upsampling and colour rows at the full padded
// width, and their row pointers; for a file of several scans, every block's
// coefficients besides.
std::uint64_t libjpeg_decode_bytes(const jpeg_decompress_struct& cinfo) {
  const std::uint64_t max_h = static_cast<std::uint64_t>(std::max(cinfo.max_h_samp_factor, 1));
  const std::uint64_t max_v = static_cast<std::uint64_t>(std::max(cinfo.max_v_samp_factor, 1));
  const std::uint64_t mcu_width = 8 * max_h;
  const std::uint64_t padded_width = (cinfo.image_width + mcu_width - 1) / mcu_width * mcu_width + mcu_width;
  const bool several_scans = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
  std::uint64_t bytes = kLibjpegStateBytes + saved_marker_bytes(cinfo);
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(component.h_samp_factor, 1));
    const std::uint64_t v = static_cast<std::uint64_t>(std::max(component.v_samp_factor, 1));
    const std::uint64_t rows = 3 * v * 8 + 2 * max_v * 8;
    bytes += rows * (padded_width + 4 * sizeof(JSAMPROW));
    if (several_scans) {
      const std::uint64_t across = (component.width_in_blocks + h - 1) / h * h;
      const std::uint64_t down = (component.height_in_blocks + v - 1) / v * v;
      bytes += across * down * sizeof(JBLOCK) + across * sizeof(JBLOCKROW);
    }
  }
  return bytes;
}

// The most the 1/8 path holds for a file of `rest` bytes from its first scan
// on: the scan as read (its vector reallocated once past what was reserved),
// the decoder's planes, tables and 1/8 picture, the float rows of downscale
// and its result, turned into a second one.
std::uint64_t dc_path_bytes(const jpeg_decompress_struct& cinfo, std::uint64_t rest,
                            Size target, int channels) {
  constexpr std::uint64_t kReadSlack = (1ull << 20) + (64ull << 10);
  const std::uint64_t scan = 3 * (std::min(rest, kMaxDcScanBytes) + kReadSlack);
  const std::uint64_t eighth_w = (std::uint64_t{cinfo.image_width} + 7) / 8 + 2;
  const std::uint64_t eighth_h = (std::uint64_t{cinfo.image_height} + 7) / 8 + 2;
  const std::uint64_t eighth = eighth_w * eighth_h;
  const std::uint64_t tables = 4ull << 20;
  const std::uint64_t result = std::uint64_t{target.width} * target.height * channels;
  const std::uint64_t narrow = std::uint64_t{target.width} * eighth_h * channels * sizeof(float);
  return scan + tables + eighth * 16 + narrow + 2 * result;
}

// A job past the header whose whole picture is within the decode limit,
// whatever scale is decoded then.
Result<std::unique_ptr<JpegJob>> open_within_limit(Input& input) {
  std::unique_ptr<JpegJob> job = make_job(input);
  if (!stage_header(job.get())) return job_error(*job);
  const jpeg_decompress_struct& cinfo = job->cinfo;
  Status limit = check_decode_limit(cinfo.image_width, cinfo.image_height, output_layout(cinfo));
  if (!limit) return std::move(limit).take_error();
  return job;
}

}  // namespace

Result<ImageHeader> read_jpeg_header(Input& input) {
  std::unique_ptr<JpegJob> job = make_job(input);
  if (!stage_header(job.get())) return job_error(*job);
  ImageHeader header;
  header.format = ImageFormat::kJpeg;
  header.width = job->cinfo.image_width;
  header.height = job->cinfo.image_height;
  header.layout = output_layout(job->cinfo);
  header.orientation = jpeg_orientation(job->cinfo);
  return header;
}

std::optional<Image> decode_jpeg_dc_scaled(Input& input, Size at_least) {
  std::unique_ptr<JpegJob> job = make_job(input);
  if (!stage_header(job.get())) return std::nullopt;
  const jpeg_decompress_struct& cinfo = job->cinfo;
  if (!check_decode_limit(cinfo.image_width, cinfo.image_height, output_layout(cinfo))) {
    return std::nullopt;
  }
  return decode_from_dc(*job, input, at_least);
}

Result<Image> decode_jpeg(Input& input, Size at_least) {
  Result<std::unique_ptr<JpegJob>> opened = open_within_limit(input);
  if (!opened) return std::move(opened).take_error();
  std::unique_ptr<JpegJob> job = std::move(opened).value();
  jpeg_decompress_struct& cinfo = job->cinfo;
  const PixelLayout layout = output_layout(cinfo);

  choose_output_colors(cinfo);
  unsigned scale_num = 8;
  if (at_least.width > 0 || at_least.height > 0) {
    for (unsigned m = 1; m < 8; ++m) {
      if (scaled_side(cinfo.image_width, m) >= at_least.width &&
          scaled_side(cinfo.image_height, m) >= at_least.height) {
        scale_num = m;
        break;
      }
    }
  }
  if (scale_num == 1 && cinfo.out_color_space != JCS_CMYK) {
    if (std::optional<Image> fast = decode_from_dc(*job, input, at_least)) return std::move(*fast);
  }
  if (!stage_scale(job.get(), scale_num)) return job_error(*job);
  Result<Image> picture = allocate_image(cinfo.output_width, cinfo.output_height, layout);
  if (!picture) return picture;
  if (cinfo.out_color_space == JCS_CMYK) job->cmyk_row.resize(std::size_t{cinfo.output_width} * 4);
  // libjpeg's buffers (the whole coefficient set of a multi-scan file) and
  // the picture share the limit.
  cinfo.mem->max_memory_to_use = static_cast<long>(kDecodeLimitBytes - picture->pixels.size());
  const std::size_t stride = std::size_t{cinfo.output_width} * bytes_per_pixel(layout);
  if (!stage_pixels(job.get(), picture->pixels.data(), stride)) return job_error(*job);
  return picture;
}

Result<FittedJpeg> decode_jpeg_fitted(Input& input, Size target, Orientation turn,
                                      const HeldBytesAsk& ask) {
  Result<std::unique_ptr<JpegJob>> opened = open_within_limit(input);
  if (!opened) return std::move(opened).take_error();
  std::unique_ptr<JpegJob> job = std::move(opened).value();
  jpeg_decompress_struct& cinfo = job->cinfo;
  const PixelLayout layout = output_layout(cinfo);
  if (target.width == 0 || target.height == 0 || target.width > cinfo.image_width ||
      target.height > cinfo.image_height) {
    return Error{decode_error("JPEG", "the size asked for is not within the picture")};
  }
  choose_output_colors(cinfo);
  // Averaged in YCbCr, which is linear in RGB, the picture needs no
  // conversion out of the file's colours and none back into them.
  const bool ycc = cinfo.jpeg_color_space == JCS_YCbCr;
  if (ycc) cinfo.out_color_space = JCS_YCbCr;
  // libjpeg-turbo has SIMD inverse DCTs only for these scales; the others
  // cost more than decoding larger and averaging the rest away.
  unsigned scale_num = 8;
  for (unsigned m : {1u, 2u, 4u}) {
    if (scaled_side(cinfo.image_width, m) >= target.width &&
        scaled_side(cinfo.image_height, m) >= target.height) {
      scale_num = m;
      break;
    }
  }
  if (!stage_scale(job.get(), scale_num)) return job_error(*job);
  const int channels = bytes_per_pixel(layout);
  const std::size_t stride =
      std::size_t{cinfo.output_width} * (cinfo.out_color_space == JCS_CMYK ? 4 : channels);
  const bool dc_first = scale_num == 1 && cinfo.out_color_space != JCS_CMYK;
  if (ask) {
    // Everything held at once: the job, the picture, one strip, the scaler's
    // rows and libjpeg's own; before those, the 1/8 path's when it is tried.
    const Size source{cinfo.output_width, cinfo.output_height};
    std::uint64_t held = sizeof(JpegJob) + kSourceBufferSize + libjpeg_decode_bytes(cinfo) +
                         std::uint64_t{target.width} * target.height * channels +
                         std::uint64_t{stride} * kStripRows + plane_rows_bytes(cinfo) +
                         AreaScaler::held_bytes(source, target, channels) +
                         3 * AreaScaler::held_bytes(source, target, 1);
    if (dc_first) {
      Result<std::uint64_t> size = input.size();
      const std::uint64_t rest = size && *size > input.tell() ? *size - input.tell() : kMaxDcScanBytes;
      held = std::max(held, sizeof(JpegJob) + kSourceBufferSize + kLibjpegStateBytes +
                                saved_marker_bytes(cinfo) +
                                dc_path_bytes(cinfo, rest + kSourceBufferSize, target, channels));
    }
    Status granted = ask(held);
    if (!granted) return std::move(granted).take_error();
  }
  if (dc_first) {
    if (std::optional<Image> fast = decode_from_dc(*job, input, target)) {
      return FittedJpeg{apply_orientation(downscale(*fast, target), turn), false};
    }
  }
  const bool swap = swaps_axes(turn);
  Result<Image> picture = allocate_image(swap ? target.height : target.width,
                                         swap ? target.width : target.height, layout);
  if (!picture) return std::move(picture).take_error();
  const bool by_planes = planes_at_output_size(cinfo);
  job->strip.resize(by_planes ? plane_rows_bytes(cinfo) : stride * kStripRows);
  // libjpeg's buffers, the picture and the strip share the limit.
  const std::uint64_t held = picture->pixels.size() + job->strip.size();
  cinfo.mem->max_memory_to_use =
      static_cast<long>(held < kDecodeLimitBytes ? kDecodeLimitBytes - held : 0);
  const Size source{cinfo.output_width, cinfo.output_height};
  std::uint8_t* out = picture->pixels.data();
  if (by_planes) {
    AreaScaler luma(source, target, 1, out, turn, 3);
    AreaScaler blue(source, target, 1, out + 1, turn, 3);
    AreaScaler red(source, target, 1, out + 2, turn, 3);
    AreaScaler* const scalers[] = {&luma, &blue, &red};
    if (!stage_scaled_planes(job.get(), scalers)) return job_error(*job);
    return FittedJpeg{std::move(picture).value(), ycc};
  }
  AreaScaler scaler(source, target, channels, out, turn);
  if (!stage_scaled_pixels(job.get(), &scaler, stride)) return job_error(*job);
  return FittedJpeg{std::move(picture).value(), ycc};
}

// ---- Encoding -------------------------------------------------------------

namespace {

struct JpegEncodeJob {
  jpeg_compress_struct cinfo;
  JpegError error;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Ours, handed to libjpeg; should the data outgrow it, libjpeg moves to a
  // larger buffer of its own, which `buffer` names at the end.
  unsigned char* initial = nullptr;
  bool created = false;
  ~JpegEncodeJob() {
    if (created) jpeg_destroy_compress(&cinfo);
    if (buffer != initial) std::free(buffer);
    std::free(initial);
  }
};

// libjpeg-turbo's bound on a baseline JPEG (tjBufSize): two bytes for each
// sample of a padded MCU, beside room for the headers and tables.
std::uint64_t jpeg_output_bound(Size size, ChromaSampling chroma) {
  const std::uint64_t mcu = chroma == ChromaSampling::kFull ? 8 : 16;
  const std::uint64_t chroma_per_pixel = chroma == ChromaSampling::kFull ? 4 : 1;
  const std::uint64_t width = (std::uint64_t{size.width} + mcu - 1) / mcu * mcu;
  const std::uint64_t height = (std::uint64_t{size.height} + mcu - 1) / mcu * mcu;
  return width * height * (2 + chroma_per_pixel) + 2048;
}

// libjpeg's rows while encoding (colour-converted and downsampled, 16 rows of
// each of three components) and its tables.
std::uint64_t libjpeg_encode_bytes(Size size) {
  return 3 * 16 * 2 * (std::uint64_t{size.width} + 32) + kLibjpegStateBytes;
}

bool stage_encode(JpegEncodeJob* job, const Image* picture, int quality, ChromaSampling chroma,
                  bool ycc, bool room_up_front) {
  if (setjmp(job->error.jump)) return false;
  jpeg_create_compress(&job->cinfo);
  job->created = true;
  if (room_up_front) {
    // libjpeg grows only a buffer it allocated itself; pages not written to
    // cost nothing.
    job->size = static_cast<unsigned long>(jpeg_output_bound({picture->width, picture->height}, chroma));
    job->initial = static_cast<unsigned char*>(std::malloc(job->size));
    job->buffer = job->initial;
    if (job->buffer == nullptr) job->size = 0;
  }
  jpeg_mem_dest(&job->cinfo, &job->buffer, &job->size);
  job->cinfo.image_width = picture->width;
  job->cinfo.image_height = picture->height;
  job->cinfo.input_components = 3;
  job->cinfo.in_color_space = ycc ? JCS_YCbCr : JCS_RGB;
  jpeg_set_defaults(&job->cinfo);
  // Baseline tables: the standard ones scaled for the quality, clamped to 255.
  jpeg_set_quality(&job->cinfo, quality, TRUE);
  if (chroma == ChromaSampling::kFull) {
    // The defaults sample luma 2x2 against one chroma sample; 1x1 keeps every colour.
    job->cinfo.comp_info[0].h_samp_factor = 1;
    job->cinfo.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&job->cinfo, TRUE);
  const std::size_t stride = std::size_t{picture->width} * 3;
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture->pixels.data() + stride * job->cinfo.next_scanline);
    jpeg_write_scanlines(&job->cinfo, &row, 1);
  }
  jpeg_finish_compress(&job->cinfo);
  return true;
}

}  // namespace
}  // namespace hmr::media::image::detail

namespace hmr::media::image {

Result<std::vector<std::uint8_t>> encode_jpeg(const Image& picture, int quality,
                                              ChromaSampling chroma) {
  return detail::encode_jpeg_samples(picture, quality, chroma, false);
}

}  // namespace hmr::media::image

namespace hmr::media::image::detail {

Result<std::vector<std::uint8_t>> encode_jpeg_samples(const Image& picture, int quality,
                                                      ChromaSampling chroma, bool ycc,
                                                      bool room_up_front) {
  if (picture.width == 0 || picture.height == 0) {
    return Error{"JPEG image could not be encoded: the picture is empty"};
  }
  if (picture.width > 65500 || picture.height > 65500) {
    return Error{"JPEG image could not be encoded: the picture is larger than 65500 pixels"};
  }
  Image converted;
  const Image* rgb = &picture;
  if (picture.layout != PixelLayout::kRgb8) {
    converted = to_rgb8(picture);
    rgb = &converted;
  }
  auto job = std::make_unique<JpegEncodeJob>();
  std::memset(&job->cinfo, 0, sizeof job->cinfo);
  std::memset(&job->error, 0, sizeof job->error);
  job->cinfo.err = jpeg_std_error(&job->error.pub);
  job->error.pub.error_exit = error_exit;
  job->error.pub.output_message = output_message;
  if (!stage_encode(job.get(), rgb, quality, chroma, ycc && picture.layout == PixelLayout::kRgb8,
                    room_up_front)) {
    return Error{std::string("JPEG image could not be encoded: ") + job->error.message};
  }
  return std::vector<std::uint8_t>(job->buffer, job->buffer + job->size);
}

std::uint64_t encode_jpeg_held_bytes(Size size, PixelLayout layout, ChromaSampling chroma) {
  const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
  // The RGB copy of another layout, the output buffer and the vector copied
  // from it, and libjpeg's rows.
  const std::uint64_t converted = layout == PixelLayout::kRgb8 ? 0 : pixels * 3;
  return sizeof(JpegEncodeJob) + converted + 2 * jpeg_output_bound(size, chroma) +
         libjpeg_encode_bytes(size);
}

}  // namespace hmr::media::image::detail
