#include "imaging/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace tessaly {

namespace {

struct ErrorJump {
  jpeg_error_mgr manager;  // first, so that libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

void NoOutput(j_common_ptr) {}

// libjpeg reports errors by the long jump back here; no object with a destructor is made between the
// jump's target and its source (`rows` belongs to the caller). Warnings (corrupt data that libjpeg
// gets past) do not stop the decoding; libjpeg's own printing of them is turned off (NoOutput), since
// the loader says in its own words when a file is cut short.
bool Decode(jpeg_decompress_struct& info, ErrorJump& error, std::FILE* file, DecodedRows& rows) {
  if (setjmp(error.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // Four components (CMYK) and streams without Huffman tables (Motion JPEG) take other paths there.
  if (info.num_components != 1 && info.num_components != 3) return false;
  if (!info.ac_huff_tbl_ptrs[0] && !info.ac_huff_tbl_ptrs[1] && !info.dc_huff_tbl_ptrs[0] &&
      !info.dc_huff_tbl_ptrs[1]) {
    return false;
  }
  info.out_color_space = JCS_EXT_BGR;
  info.out_color_components = 3;
  jpeg_start_decompress(&info);
  if (!rows.Start(static_cast<int>(info.output_width), static_cast<int>(info.output_height))) return false;
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW row = rows.Row(y);
    jpeg_read_scanlines(&info, &row, 1);
    rows.RowDone(y);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool DecodeJpeg(const std::string& path, DecodedRows& rows) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  jpeg_decompress_struct info{};
  ErrorJump error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpBack;
  error.manager.output_message = NoOutput;
  // Destroyed however the decoding ends (an exception from the target too), also after a failed
  // creation: it frees what there is.
  const std::unique_ptr<jpeg_decompress_struct, void (*)(jpeg_decompress_struct*)> destroy(
      &info, [](jpeg_decompress_struct* made) { jpeg_destroy_decompress(made); });
  return Decode(info, error, file.get(), rows);
}

}  // namespace tessaly
