#pragma once
// Where the decoders put the rows they decode: 3-channel BGR rows, top to bottom.

namespace tessaly {

class DecodedRows {
 public:
  virtual ~DecodedRows() = default;
  // The image's size, before any row; false gives the decoding up.
  virtual bool Start(int width, int height) = 0;
  // For a gray image, instead of Start: true when the target keeps gray rows, and then each row is
  // width gray bytes, v standing for the BGR pixel (v, v, v); false when it does not, and the decoder
  // calls Start and writes BGR rows.
  virtual bool StartGray(int, int) { return false; }
  // Where the 3 * width bytes of row y go (width bytes after StartGray); rows are asked for in order.
  virtual unsigned char* Row(int y) = 0;
  // Row y has been written.
  virtual void RowDone(int y) = 0;
};

}  // namespace tessaly
