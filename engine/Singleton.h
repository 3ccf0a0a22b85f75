#pragma once
// One instance of T, created and destroyed explicitly in a fixed order by the
// demo driver. Main thread only; the pointer is a plain static, no locking.
#include <cassert>

namespace tzm {

template <typename T> class tSingleton {
  public:
    static void CreateSingleton() {
        assert(mSingleton == 0 && "Singleton already initialised!");
        mSingleton = new T();
    }

    static void DestroySingleton() {
        assert(mSingleton != 0 && "Singleton not initialised!");
        delete mSingleton;
        mSingleton = 0;
    }

    static T* GetSingleton() {
        assert(mSingleton != 0 && "Singleton not initialised!");
        return mSingleton;
    }

    // For code that must tell "not created" from "created" without aborting
    // (tests and tools); the demo always goes through GetSingleton.
    static bool Exists() { return mSingleton != 0; }

  private:
    static T* mSingleton;
};

template <typename T> T* tSingleton<T>::mSingleton = 0;

} // namespace tzm
