// The single owner of an optional parameter block of a flow command. A
// block is never shared: copying a holder makes a new block with equal
// values.
#pragma once
#include <memory>

template <class T>
class EdObjectHolder {
 public:
  EdObjectHolder() = default;
  EdObjectHolder(const EdObjectHolder& src) { Assign(src.Get()); }
  EdObjectHolder& operator=(const EdObjectHolder& src) {
    Assign(src.Get());
    return *this;
  }
  EdObjectHolder(EdObjectHolder&&) noexcept = default;
  EdObjectHolder& operator=(EdObjectHolder&&) noexcept = default;

  // A new block with its class defaults replaces the one held before.
  T& Create() {
    m_block = std::make_unique<T>();
    return *m_block;
  }
  void Release() { m_block.reset(); }
  // A copy of src (or nothing when src is null). The copy is made before the
  // block held now is released, so assigning a holder its own block is safe.
  void Assign(const T* src) {
    if (!src) {
      m_block.reset();
      return;
    }
    auto copy = std::make_unique<T>();
    *copy = *src;
    m_block = std::move(copy);
  }

  T* Get() const { return m_block.get(); }
  T* operator->() const { return m_block.get(); }
  T& operator*() const { return *m_block; }
  explicit operator bool() const { return m_block != nullptr; }

 private:
  std::unique_ptr<T> m_block;
};
