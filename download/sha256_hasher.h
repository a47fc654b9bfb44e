#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The SHA-256 of a file's bytes as they are written, hashed on a thread of its own so that
// the download does not wait for it: the bytes are gathered into large blocks, and one block
// is hashed while the next one fills.
namespace lorevane::download {

class Sha256Hasher {
  public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    // Also shown every block, in order, once it is hashed: on the hashing thread, and the last
    // one on the thread that calls `finish`. It may take the bytes by swapping another buffer in.
    // While it waits, so does the hashing. Set before the first `add`.
    using BlockSink = std::function<void(std::string& block)>;
    void set_block_sink(BlockSink sink) { sink_ = std::move(sink); }

    // Starts a new hash: what was added before is forgotten.
    void restart();
    void add(std::string_view bytes);
    // The lower-case hexadecimal digest of everything added since the last restart; empty when
    // the digest could not be computed.
    std::string finish();

  private:
    struct Digest;
    void hash_loop();
    // Hands the filled block to the hashing thread, once it is done with the one before.
    void hand_over();
    void wait_idle(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<Digest> digest_;
    BlockSink sink_;
    std::string filling_;
    std::string hashing_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool block_waiting_ = false;
    bool quitting_ = false;
    std::thread worker_;
};

// The digest of the file's bytes (GBK path), read to its end; empty when it cannot be read.
std::string file_sha256(const std::string& gbk_path);

}  // namespace lorevane::download
