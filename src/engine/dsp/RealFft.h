#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace dsp
{
/** Allocates on 64-byte boundaries, so that every array a transform reads or writes has the alignment
    its plan was made for. */
template <typename T>
struct AlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment { 64 };

    AlignedAllocator() = default;
    template <typename U>
    AlignedAllocator (const AlignedAllocator<U>&) noexcept {}

    T* allocate (std::size_t count) { return static_cast<T*> (::operator new (count * sizeof (T), alignment)); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, alignment); }

    template <typename U>
    bool operator== (const AlignedAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!= (const AlignedAllocator<U>&) const noexcept { return false; }
};

template <typename T>
using AlignedVector = std::vector<T, AlignedAllocator<T>>;

/** A real FFT of 2^order points on FFTW plans of our own.

    Plans are made once per size and kind for the whole process, under one process-wide lock, when an
    object of this class is made (message thread or a worker's start, never the audio thread), and live
    until the process ends; every instance of a size shares them. The transforms themselves touch no shared
    state, so different instances run on any threads at once; one instance serves one thread at a time (a
    forward transform of `splitOrder` or more works in the instance's own arrays).

    The default kind works out of place on 64-byte aligned arrays (AlignedVector). Unless the machine's
    system wisdom holds measured real plans for the size (measuring at load would take seconds), FFTW's
    estimated plans are used in the forms that are fastest with them:
    - below `splitOrder`, a real transform is a complex one of half the size (the even samples as real parts,
      the odd ones as imaginary parts) and one pass over the bins (realBinsFromHalfSize, halfSizeBinsFromReal);
    - from `splitOrder` on, the forward transform is two transforms of half the size (the even and the odd
      samples, each in the form above) and one butterfly pass; the inverse is FFTW's real one.
    The in-place kind is for unaligned arrays that hold the spectrum where the signal was (interleaved, as the
    framework's FFT leaves it). */
class RealFft
{
public:
    enum class Kind { outOfPlaceAligned, inPlaceUnaligned };

    /** From this order on, FFTW's estimated complex plans of half the size are slower than its estimated real
        ones, while real transforms of half the size made as complex ones of a quarter are still fast. */
    static constexpr int splitOrder = 15;

    explicit RealFft (int order, Kind kind = Kind::outOfPlaceAligned);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** False when FFTW could not make a plan; the transforms then do nothing. */
    bool isValid() const noexcept { return forwardPlan != nullptr && inversePlan != nullptr; }
    int getSize() const noexcept { return size; }

    /** Out of place: the N real samples of `in` to the N/2 + 1 bins of `out`, unscaled. Both aligned. */
    void forward (const float* in, std::complex<float>* out) const noexcept;

    /** Whether forwardFromHalves serves this transform: from `splitOrder` on (on estimated plans) the forward
        transform reads the even samples and the odd ones apart, so that a caller that makes its samples in that
        order saves the pass that sorts them. */
    bool takesHalves() const noexcept { return half != nullptr; }

    /** forward() of the N samples x given as x[0], x[2] … x[N − 2] followed by x[1], x[3] … x[N − 1]: the same
        bins as forward() of x, bit for bit. Only where takesHalves(); `in` aligned as forward()'s. */
    void forwardFromHalves (const float* in, std::complex<float>* out) const noexcept;

    /** Out of place: the N/2 + 1 bins of `in` to N real samples of `out`, unscaled (N times the signal).
        `in` is overwritten; the imaginary parts of bins 0 and N/2 are not read. Both aligned. */
    void inverse (std::complex<float>* in, float* out) const noexcept;

    /** In place (Kind::inPlaceUnaligned): N real samples in, N/2 + 1 interleaved bins out, in an array of
        N + 2 floats at least; unscaled. */
    void forwardInPlace (float* data) const noexcept;

private:
    void forwardInHalves (const float* in, std::complex<float>* out) const noexcept;

    int size = 0;
    Kind kind;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;

    // Below splitOrder: the complex plans of half the size, forward and backward.
    void* halfForwardPlan = nullptr;
    void* halfBackwardPlan = nullptr;

    // From splitOrder on: the transform of half the size, the even samples followed by the odd ones, and the odd
    // samples' bins 0 … N/4.
    std::unique_ptr<RealFft> half;
    mutable AlignedVector<float> halves;
    mutable AlignedVector<std::complex<float>> oddBins;

    // cos (2πk/N) and sin (2πk/N) for k = 0 … N/4, for either form.
    std::vector<float> cosines, sines;
};

/** The pass after a complex transform of N/2 points of the N real samples x as z[m] = x[2m] + i x[2m + 1]: turns
    its bins Z[0 … N/2 − 1] (interleaved, in `bins`, which holds N/2 + 1 of them) in place into the real transform's
    bins X[0 … N/2]. With E[k] = (Z[k] + conj Z[N/2 − k]) / 2 and O[k] = (Z[k] − conj Z[N/2 − k]) / 2i (the bins of
    the even and the odd samples; Z[N/2] = Z[0]), X[k] = E[k] + W^k O[k] and X[N/2 − k] = conj (E[k] − W^k O[k]),
    W = e^(−2πi/N), from `cosines` and `sines` of 2πk/N, k = 0 … N/4. N is 4 or more. Vector code where the
    processor has AVX2; every processor computes the same values as realBinsFromHalfSizePlain. */
void realBinsFromHalfSize (float* bins, const float* cosines, const float* sines, int n) noexcept;
void realBinsFromHalfSizePlain (float* bins, const float* cosines, const float* sines, int n) noexcept;

/** The butterfly pass of a forward transform made of the real transforms of the even and the odd samples (N/2
    points each): X[k] = E[k] + W^k O[k] and X[N/2 − k] = conj (E[k] − W^k O[k]) for k = 0 … N/4, with E[0 … N/4] in
    place in `bins` (which receives X[0 … N/2]) and O[0 … N/4] in `odd`. Vector code where the processor has AVX2,
    with the values of joinEvenAndOddBinsPlain. */
void joinEvenAndOddBins (float* bins, const float* odd, const float* cosines, const float* sines, int n) noexcept;
void joinEvenAndOddBinsPlain (float* bins, const float* odd, const float* cosines, const float* sines, int n) noexcept;

/** The pass before the inverse: turns the real transform's bins X[0 … N/2] in place into Z[0 … N/2 − 1], whose
    inverse complex transform of N/2 points is N x[2m] + i N x[2m + 1]: Z[k] = E'[k] + i O'[k], E'[k] = X[k] +
    conj X[N/2 − k], O'[k] = (X[k] − conj X[N/2 − k]) conj W^k. The imaginary parts of X[0] and X[N/2] are taken as 0
    (a real signal's). Vector code where the processor has AVX2, with the values of halfSizeBinsFromRealPlain. */
void halfSizeBinsFromReal (float* bins, const float* cosines, const float* sines, int n) noexcept;
void halfSizeBinsFromRealPlain (float* bins, const float* cosines, const float* sines, int n) noexcept;
} // namespace dsp
