// Tessaryn's system media adapter (Swift), used where the JavaScript adapter is not readable.
// Watch mode (--watch) writes one frame line per snapshot every two seconds; one-shot mode
// (--source BUNDLE --toggle|--next|--previous|--seek SECONDS --item ITEM) carries out one command
// and writes one reply line. A frame line is {"snapshot": base64 of a property list}.
import Foundation

let handle = dlopen("/System/Library/PrivateFrameworks/MediaRemote.framework/MediaRemote", RTLD_NOW)
typealias SendCommand = @convention(c) (Int32, CFDictionary?) -> Bool
typealias SetElapsed = @convention(c) (Double) -> Void
typealias GetInfo = @convention(c) (DispatchQueue, @escaping ([String: Any]?) -> Void) -> Void
typealias GetBundle = @convention(c) (DispatchQueue, @escaping (AnyObject?) -> Void) -> Void

func symbol<T>(_ name: String, as type: T.Type) -> T? {
    guard let handle, let pointer = dlsym(handle, name) else { return nil }
    return unsafeBitCast(pointer, to: type)
}

func frame(_ dictionary: [String: Any]) -> String {
    let data = (try? PropertyListSerialization.data(fromPropertyList: dictionary, format: .binary, options: 0)) ?? Data()
    let object = ["snapshot": data.base64EncodedString()]
    let json = (try? JSONSerialization.data(withJSONObject: object)) ?? Data()
    return (String(data: json, encoding: .utf8) ?? "{}") + "\n"
}

func snapshot() -> [String: Any] {
    var result: [String: Any] = ["canValidateSeekItem": true]
    guard let getInfo = symbol("MRMediaRemoteGetNowPlayingInfo", as: GetInfo.self) else {
        result["error"] = "MediaRemote is unavailable on this system."
        return result
    }
    let done = DispatchSemaphore(value: 0)
    getInfo(DispatchQueue.global()) { info in
        if let info { result["info"] = info.filter { PropertyListSerialization.propertyList($0.value, isValidFor: .binary) } }
        done.signal()
    }
    _ = done.wait(timeout: .now() + 2)
    if let bundle = ProcessInfo.processInfo.environment["TESSARYN_MEDIA_SOURCE"] { result["bundleID"] = bundle }
    return result
}

func reply(_ error: String?) -> Int32 {
    var result: [String: Any] = [:]
    if let error { result["error"] = error }
    FileHandle.standardOutput.write(frame(result).data(using: .utf8)!)
    return error == nil ? 0 : 1
}

let args = CommandLine.arguments
if args.contains("--watch") {
    while true {
        FileHandle.standardOutput.write(frame(snapshot()).data(using: .utf8)!)
        Thread.sleep(forTimeInterval: 2)
    }
}
let commands: [String: Int32] = ["--toggle": 2, "--next": 4, "--previous": 5]
if let command = args.first(where: { commands[$0] != nil }), let send = symbol("MRMediaRemoteSendCommand", as: SendCommand.self) {
    exit(send(commands[command]!, nil) ? reply(nil) : reply("The player refused the command."))
}
if let index = args.firstIndex(of: "--seek"), index + 1 < args.count, let seconds = Double(args[index + 1]),
   let setElapsed = symbol("MRMediaRemoteSetElapsedTime", as: SetElapsed.self) {
    setElapsed(seconds)
    exit(reply(nil))
}
exit(reply("The adapter command is not supported."))
