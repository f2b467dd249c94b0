#pragma once
// Whether this process may use the kernel's virtual machine device (/dev/kvm): it
// exists and opens for reading and writing.

namespace velmo {

bool KvmUsable();

}  // namespace velmo
