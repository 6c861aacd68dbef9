#pragma once
// One-channel image buffers: 8-bit gray and 32-bit float, top-left origin, every row starting at a
// multiple of 4 bytes. A buffer owns its pixels; copies are deep, moves are cheap. View() wraps the
// pixels in a cv::Mat header without copying, so OpenCV routines read and write them in place.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <opencv2/core.hpp>

#include "imaging/PixelMemory.h"

namespace tessaly {

template <typename T>
class ImageBuffer {
 public:
  ImageBuffer() = default;

  // Pixels are left uninitialised: callers that read before writing must use Zeros().
  ImageBuffer(int width, int height)
      : m_width(width > 0 ? width : 0),
        m_height(height > 0 ? height : 0),
        m_stride(AlignedStride(m_width)),
        m_pixels(AllocatePixels(static_cast<size_t>(m_stride) * m_height)) {}

  static ImageBuffer Zeros(int width, int height) {
    ImageBuffer image(width, height);
    std::memset(image.m_pixels.get(), 0, image.ByteSize());
    return image;
  }

  ImageBuffer(const ImageBuffer& other) : ImageBuffer(other.m_width, other.m_height) {
    if (other.m_pixels) std::memcpy(m_pixels.get(), other.m_pixels.get(), ByteSize());
  }
  ImageBuffer& operator=(const ImageBuffer& other) {
    if (this != &other) *this = ImageBuffer(other);
    return *this;
  }
  ImageBuffer(ImageBuffer&&) noexcept = default;
  ImageBuffer& operator=(ImageBuffer&&) noexcept = default;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Stride() const { return m_stride; }  // bytes from one row to the next
  bool Empty() const { return m_width == 0 || m_height == 0; }
  size_t ByteSize() const { return static_cast<size_t>(m_stride) * m_height; }

  T* Row(int y) { return reinterpret_cast<T*>(m_pixels.get() + static_cast<size_t>(y) * m_stride); }
  const T* Row(int y) const {
    return reinterpret_cast<const T*>(m_pixels.get() + static_cast<size_t>(y) * m_stride);
  }
  T& At(int x, int y) { return Row(y)[x]; }
  const T& At(int x, int y) const { return Row(y)[x]; }
  const unsigned char* Data() const { return m_pixels.get(); }

  cv::Mat View() { return cv::Mat(m_height, m_width, cv::DataType<T>::type, m_pixels.get(), m_stride); }
  cv::Mat View() const {
    return cv::Mat(m_height, m_width, cv::DataType<T>::type, const_cast<unsigned char*>(m_pixels.get()),
                   m_stride);
  }

  static int AlignedStride(int width) {
    return static_cast<int>((static_cast<size_t>(width) * sizeof(T) + 3) / 4 * 4);
  }

 private:
  int m_width = 0;
  int m_height = 0;
  int m_stride = 0;
  PixelMemory m_pixels;
};

using GrayImage = ImageBuffer<std::uint8_t>;
using FloatImage = ImageBuffer<float>;

}  // namespace tessaly
