// Tessaryn's system media adapter (JavaScript for Automation).
// Watch mode (--watch): writes one frame line per snapshot of the active now-playing source, once
// a second, which also answers the refresh requests that arrive on standard input.
// One-shot mode (--source BUNDLE COMMAND [VALUE] [--item ITEM]): carries out one command on that
// source and writes one reply line. A frame line is {"snapshot": base64 of a property list}.
ObjC.import('Foundation');

const MR = $.NSBundle.bundleWithPath('/System/Library/PrivateFrameworks/MediaRemote.framework/');
MR.load;
ObjC.bindFunction('MRMediaRemoteSendCommand', ['bool', ['int', 'id']]);
ObjC.bindFunction('MRMediaRemoteSetElapsedTime', ['void', ['double']]);
const Request = $.NSClassFromString('MRNowPlayingRequest');
const Commands = { '--toggle': 2, '--next': 4, '--previous': 5 };

function snapshot() {
    const result = $.NSMutableDictionary.dictionary;
    result.setObjectForKey($.NSNumber.numberWithBool(true), 'canValidateSeekItem');
    if (!Request) {
        result.setObjectForKey('MediaRemote is unavailable on this system.', 'error');
        return result;
    }
    const item = Request.localNowPlayingItem;
    const player = Request.localNowPlayingPlayerPath;
    if (player && player.client && player.client.bundleIdentifier)
        result.setObjectForKey(player.client.bundleIdentifier, 'bundleID');
    if (item && item.nowPlayingInfo)
        result.setObjectForKey(item.nowPlayingInfo, 'info');
    return result;
}

function frame(dictionary) {
    const data = $.NSPropertyListSerialization.dataWithPropertyListFormatOptionsError(dictionary, 200, 0, null);
    const text = data.base64EncodedStringWithOptions(0).js;
    return JSON.stringify({ snapshot: text }) + '\n';
}

function write(line) {
    $.NSFileHandle.fileHandleWithStandardOutput.writeData($(line).dataUsingEncoding($.NSUTF8StringEncoding));
}

function reply(error) {
    const result = $.NSMutableDictionary.dictionary;
    if (error)
        result.setObjectForKey(error, 'error');
    write(frame(result));
    return error ? 1 : 0;
}

function oneShot(args) {
    const source = args[args.indexOf('--source') + 1];
    const current = snapshot();
    if (!current.objectForKey('bundleID') || current.objectForKey('bundleID').js !== source)
        return reply('That player is not the active media source.');
    const itemIndex = args.indexOf('--item');
    if (itemIndex >= 0) {
        const info = current.objectForKey('info');
        const id = info ? info.objectForKey('kMRMediaRemoteNowPlayingInfoContentItemIdentifier') : null;
        if (!id || id.js !== args[itemIndex + 1])
            return reply('The current item changed.');
    }
    const command = args.find(a => a in Commands || a === '--seek' || a === '--rate');
    if (command in Commands)
        return $.MRMediaRemoteSendCommand(Commands[command], null) ? reply(null) : reply('The player refused the command.');
    const value = Number(args[args.indexOf(command) + 1]);
    if (!isFinite(value))
        return reply('The command value is not a number.');
    if (command === '--seek') {
        $.MRMediaRemoteSetElapsedTime(value);
        return reply(null);
    }
    const options = $.NSDictionary.dictionaryWithObjectForKey($.NSNumber.numberWithDouble(value), 'kMRMediaRemoteOptionPlaybackRate');
    return $.MRMediaRemoteSendCommand(19, options) ? reply(null) : reply('The player refused the speed.');
}

// A fresh snapshot every second: refresh requests on standard input are answered by the next one.
function watch() {
    for (;;) {
        write(frame(snapshot()));
        delay(1);
    }
}

function run(argv) {
    if (argv.indexOf('--watch') >= 0)
        return watch();
    $.exit(oneShot(argv));
}
