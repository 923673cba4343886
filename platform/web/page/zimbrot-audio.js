// The page's sound output on the audio thread, the worklet WebAudio.js loads. The mixer
// runs in the program on the main thread: it fills blocks of interleaved frames and posts them
// here; each block is played in turn, split into the output's channels, and sent back empty to be
// filled again. A block that is late leaves silence, never an old block played twice.
class ZimbrotOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options.processorOptions.channels;
    this.queue = [];
    this.block = null;
    this.frame = 0;
    this.port.onmessage = (event) => this.queue.push(event.data);
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const channels = Math.min(out.length, this.channels);
    const frames = out.length > 0 ? out[0].length : 0;
    let done = 0;
    while (done < frames) {
      if (this.block === null) {
        if (this.queue.length === 0) break;
        this.block = this.queue.shift();
        this.frame = 0;
      }
      const blockFrames = this.block.length / this.channels;
      const n = Math.min(frames - done, blockFrames - this.frame);
      for (let ch = 0; ch < channels; ch++) {
        const data = out[ch];
        for (let i = 0, k = this.frame * this.channels + ch; i < n; i++, k += this.channels)
          data[done + i] = this.block[k];
      }
      done += n;
      this.frame += n;
      if (this.frame === blockFrames) {
        this.port.postMessage(this.block, [this.block.buffer]);
        this.block = null;
      }
    }
    return true;
  }
}

registerProcessor('zimbrot-output', ZimbrotOutput);
