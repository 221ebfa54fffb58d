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

    The default kind works out of place on 64-byte aligned arrays (AlignedVector). Its plans are FFTW's
    estimate, unless the machine's system wisdom holds a measured plan for the size, which is then taken
    (measuring at load would take seconds). The in-place kind is for unaligned arrays that hold the
    spectrum where the signal was (interleaved, as the framework's FFT leaves it). */
class RealFft
{
public:
    enum class Kind { outOfPlaceAligned, inPlaceUnaligned };

    /** From this order on, FFTW's estimated forward plan is about half as fast as a measured one, while its plans
        of half the size are nearly as fast as measured ones: unless the system's wisdom holds a measured plan,
        the out-of-place forward transform is then made of two transforms of half the size (the even and the odd
        samples) and one butterfly pass. */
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

    /** Out of place: the N/2 + 1 bins of `in` to N real samples of `out`, unscaled (N times the signal).
        `in` is overwritten. Both aligned. */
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

    // The forward transform in halves (see splitOrder): the half size's plan, e^(−2πik/N) for k = 0 … N/4, the
    // even samples followed by the odd ones, and the odd samples' bins 0 … N/4.
    void* halfForwardPlan = nullptr;
    std::vector<std::complex<float>> twiddles;
    mutable AlignedVector<float> halves;
    mutable AlignedVector<std::complex<float>> oddBins;
};
} // namespace dsp
