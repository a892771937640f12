// What opens over a room: the message menu, the report dialog, the delete question, the image
// viewer and the video player. At most one of them is open at a time.
import { useCallback, useMemo, useRef, useState, type JSX } from 'react';
import { chatApi } from '../../service/chatApi';
import type { ChatMessage } from '../../service/chatRecords';
import { roomIdParam, roomKindOf } from '../../service/rooms';
import { useConfirm } from '../common/useConfirm';
import { onDemand } from '../common/onDemand';
import type { ContextMenuPosition } from './MessageItem';
import { isVideoSaveAllowed } from './mediaSave';
import { MessageContextMenu } from './MessageContextMenu';
import { toggleReaction, type ApplyReaction } from './toggleReaction';

const ImageLightbox = onDemand(() => import('./ImageLightbox').then((m) => m.ImageLightbox), { dismiss: (p) => p.onClose });
const VideoPlayer = onDemand(() => import('./VideoPlayer').then((m) => m.VideoPlayer), { dismiss: (p) => p.onClose });
const ReportDialog = onDemand(() => import('./ReportDialog').then((m) => m.ReportDialog), { dismiss: (p) => p.onClose });

export interface RoomOverlayDeps {
  token: string;
  roomId: string;
  myId: string;
  onReply: (message: ChatMessage) => void;
  onReacted: ApplyReaction;
  onDeleted: (seq: number) => void;
  onNotice: (text: string) => void;
  onRoomError: (error: unknown) => void;
  onStartDm?: (userId: string, nickname: string) => void;
}

type Open =
  | { kind: 'menu'; message: ChatMessage; position: ContextMenuPosition }
  | { kind: 'report'; message: ChatMessage }
  | { kind: 'image'; url: string }
  | { kind: 'video'; path: string; key: number };

export interface RoomOverlays {
  /** Whether any overlay (or the delete question) is open: the room's own keys stand aside. */
  open: boolean;
  openMenu: (message: ChatMessage, position: ContextMenuPosition) => void;
  toggleHeart: (message: ChatMessage) => void;
  openImage: (url: string) => void;
  openVideo: (path: string) => void;
  element: JSX.Element;
}

export function useRoomOverlays(deps: RoomOverlayDeps): RoomOverlays {
  const [open, setOpen] = useState<Open | null>(null);
  const { ask, dialog } = useConfirm();
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const videoKey = useRef(0);
  const close = useCallback(() => setOpen(null), []);
  const kind = roomKindOf(deps.roomId);

  const confirm = useCallback(
    (question: string) => ask({ title: question, body: '', confirmLabel: '삭제' }),
    [ask],
  );
  const resolveVideoUrl = useCallback(async (path: string) => {
    const d = depsRef.current;
    const answer = await chatApi.signChatMedia(d.token, [path], roomIdParam(d.roomId));
    return Array.isArray(answer?.urls) && typeof answer.urls[0] === 'string' ? answer.urls[0] : null;
  }, []);

  const openMenu = useCallback((message: ChatMessage, position: ContextMenuPosition) => {
    setOpen({ kind: 'menu', message, position });
  }, []);
  const toggleHeart = useCallback((message: ChatMessage) => {
    const d = depsRef.current;
    void toggleReaction(d.token, message, d.onReacted, d.onNotice, d.onRoomError);
  }, []);
  const openImage = useCallback((url: string) => setOpen({ kind: 'image', url }), []);
  const openVideo = useCallback((path: string) => setOpen({ kind: 'video', path, key: ++videoKey.current }), []);

  const images = useMemo(() => (open?.kind === 'image' ? [{ url: open.url, alt: '첨부 이미지 확대' }] : []), [open]);

  let overlay: JSX.Element | null = null;
  if (open?.kind === 'menu') {
    overlay = (
      <MessageContextMenu
        message={open.message}
        position={open.position}
        isOwn={open.message.sender_id === deps.myId}
        token={deps.token}
        onClose={close}
        onReply={deps.onReply}
        onReacted={deps.onReacted}
        onDeleted={deps.onDeleted}
        onReport={(message) => setOpen({ kind: 'report', message })}
        onNotice={deps.onNotice}
        onRoomError={deps.onRoomError}
        onStartDm={deps.onStartDm}
        confirm={confirm}
      />
    );
  } else if (open?.kind === 'report') {
    overlay = (
      <ReportDialog message={open.message} token={deps.token} onClose={close} onDone={deps.onNotice} onRoomError={deps.onRoomError} />
    );
  } else if (open?.kind === 'image') {
    overlay = <ImageLightbox images={images} roomKind={kind} onClose={close} />;
  } else if (open?.kind === 'video') {
    overlay = (
      <VideoPlayer key={open.key} path={open.path} resolveUrl={resolveVideoUrl} saveAllowed={isVideoSaveAllowed(kind)} onClose={close} />
    );
  }

  return {
    open: open !== null || dialog !== null,
    openMenu,
    toggleHeart,
    openImage,
    openVideo,
    element: (
      <>
        {overlay}
        {dialog}
      </>
    ),
  };
}
