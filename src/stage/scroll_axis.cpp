/*
 * Moves the view along one axis by its scroll speed and holds it between a lower and an upper
 * bound, which SetBounds derives from counts of 32-pixel blocks.
 */
#include "stage/scroll_axis.h"

void ScrollAxis::Clamp() {
  if (m_dPos <= m_nLower) {
    m_dPos = m_nLower;
    m_nAtEdge = 1;
  } else if (m_dPos + m_nViewSize >= m_nUpper) {
    m_dPos = m_nUpper - m_nViewSize;
    if (m_dPos < m_nLower) m_dPos = m_nLower;
    m_nAtEdge = 1;
  } else {
    m_nAtEdge = 0;
  }
}

void ScrollAxis::Step() {
  m_dPos += m_dSpeed;
  Clamp();
}

void ScrollAxis::SetSpeed(int on, int value, double speedFactor) {
  if (on) {
    m_dSpeed = value * 0.1 / speedFactor;
    m_nMoving = 1;
  } else {
    m_dSpeed = 0;
    m_nMoving = 0;
  }
}

void ScrollAxis::SetBounds(int low, int high, int lowOn, int highOn) {
  // With the default lower bound of 320, low 2 gives 384 and high 4 gives 320 + 5 x 32 = 480. The
  // upper bound never falls below the lower one.
  m_nLower = lowOn ? m_nDefaultLower + low * 32 : m_nDefaultLower;
  if (highOn) {
    m_nUpper = m_nDefaultLower + (high + 1) * 32;
    if (m_nUpper < m_nLower) m_nUpper = m_nLower;
  } else {
    m_nUpper = m_nDefaultUpper;
  }
}
