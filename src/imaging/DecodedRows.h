#pragma once
// Where the decoders put the rows they decode: 3-channel BGR rows, top to bottom.

namespace tessaly {

class DecodedRows {
 public:
  virtual ~DecodedRows() = default;
  // The image's size, before any row; false gives the decoding up.
  virtual bool Start(int width, int height) = 0;
  // Where the 3 * width bytes of row y go; rows are asked for in order.
  virtual unsigned char* Row(int y) = 0;
  // Row y has been written.
  virtual void RowDone(int y) = 0;
};

}  // namespace tessaly
