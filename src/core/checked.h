// The program's containers: a vector and a list whose index access never
// trusts its index. A bad index is a fatal data error: it is reported, the
// program is asked to close in order, and a usable element is handed back so
// the current frame can finish without touching memory outside the container.
#pragma once
#include <cstdint>
#include <iterator>
#include <list>
#include <vector>

// The element size the reports name: the size on the 32-bit original, so
// reports read the same on every machine. Types whose size differs there
// specialise it.
template <class T>
struct ReportedSize {
  static constexpr int value = static_cast<int>(sizeof(T));
};

// Writes "err V[..]" or "err L[..]" to the report, raises the quit flag and
// posts WM_CLOSE to the main window.
void ReportBadIndex(char kind, int index, int count, int elementSize);

// One default element per type, handed back by a bad access where no real
// element exists. Shared and unguarded, as the containers are.
template <class T>
T& FallbackElement() {
  static T fallback{};
  return fallback;
}

template <class T>
class CheckedArray : public std::vector<T> {
 public:
  using std::vector<T>::vector;

  T& At(int i) {
    if (i >= 0 && static_cast<std::size_t>(i) < this->size()) [[likely]]
      return (*this)[static_cast<std::size_t>(i)];
    return BadIndex(i);
  }
  const T& At(int i) const { return const_cast<CheckedArray*>(this)->At(i); }

  int Count() const { return static_cast<int>(this->size()); }

  void Fill(const T& value) {
    for (int i = 0; i < Count(); ++i) At(i) = value;
  }

  // Element-wise copy: the array takes src's length (new elements start as
  // default elements) and each element is assigned from src's.
  void Assign(const CheckedArray& src) {
    if (this == &src) return;
    if (this->size() > src.size()) {
      this->erase(this->begin() + static_cast<std::ptrdiff_t>(src.size()), this->end());
    } else {
      while (this->size() < src.size()) this->emplace_back();
    }
    for (std::size_t i = 0; i < src.size(); ++i) (*this)[i] = src[i];
  }

 private:
  [[gnu::noinline, gnu::cold]] T& BadIndex(int i) {
    ReportBadIndex('V', i, Count(), ReportedSize<T>::value);
    if (this->empty()) return FallbackElement<T>();
    return this->front();
  }
};

template <class T>
class CheckedList : public std::list<T> {
 public:
  using std::list<T>::list;

  T& At(int i) {
    if (i >= 0 && static_cast<std::size_t>(i) < this->size()) {
      auto it = this->begin();
      std::advance(it, i);
      return *it;
    }
    return BadIndex(i);
  }
  const T& At(int i) const { return const_cast<CheckedList*>(this)->At(i); }

  int Count() const { return static_cast<int>(this->size()); }

 private:
  [[gnu::noinline, gnu::cold]] T& BadIndex(int i) {
    ReportBadIndex('L', i, Count(), ReportedSize<T>::value);
    return FallbackElement<T>();
  }
};
