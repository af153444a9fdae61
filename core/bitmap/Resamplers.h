#pragma once
// Resamplers of the bitmap kit: how a bitmap is sampled when it is drawn
// stretched (TBitmap32::DrawTo with a destination rectangle).
//
// These serve small pictures (flags, previews, a loader's odd scale); the
// batch's own resampling of photos goes through the resampling library.
//
// Nearest: each destination pixel takes the source pixel under its centre.
// Kernel: a separable filter over the source pixels around the destination
// pixel's centre; when shrinking, the kernel is widened by the shrink factor
// so every source pixel contributes (no aliasing). Colours are weighted by
// their alpha, so transparent pixels lend no colour to their neighbours.
// Edge pixels are repeated beyond the source rectangle.

enum class TResamplerKind { Nearest, Kernel };
// Box: a pixel-wide box (area average when shrinking); Linear: tent of
// radius 1; Cubic: Catmull-Rom cubic (a = -0.5) of radius 2.
enum class TKernelKind { Box, Linear, Cubic };

struct TResampler {
  TResamplerKind Kind = TResamplerKind::Nearest;
  TKernelKind Kernel = TKernelKind::Box;

  static constexpr TResampler Nearest() { return {TResamplerKind::Nearest, TKernelKind::Box}; }
  // A kernel resampler starts with the box kernel.
  static constexpr TResampler KernelResampler(TKernelKind kernel = TKernelKind::Box) {
    return {TResamplerKind::Kernel, kernel};
  }
  // The kernel resampler with the cubic kernel.
  static constexpr TResampler Cubic() { return KernelResampler(TKernelKind::Cubic); }

  constexpr bool operator==(const TResampler&) const = default;
};
