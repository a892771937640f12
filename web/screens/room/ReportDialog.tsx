// The modal that reports a message with one of six reasons.
import { useEffect, useRef, useState, type JSX } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import { chatApi } from '../../service/chatApi';
import { errorFacts, reportErrorMessage, reportReasons } from './messageMenu';
import { useEscapeKey } from '../common/useEscapeKey';
import { useFocusTrap } from '../common/useFocusTrap';

export interface ReportDialogProps {
  message: ChatMessage;
  token: string;
  onClose: () => void;
  onDone: (text: string) => void;
  onRoomError: (error: unknown) => void;
}

export function ReportDialog({ message, token, onClose, onDone, onRoomError }: ReportDialogProps): JSX.Element {
  const [reason, setReason] = useState(reportReasons[0].reason);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busyRef = useRef(false);
  const mounted = useRef(true);
  const dialogRef = useRef<HTMLDivElement>(null);
  useFocusTrap(dialogRef);
  useEscapeKey(onClose);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const submit = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    try {
      await chatApi.reportChatMessage(token, message.id, reason);
      onDone('신고가 접수되었어요');
      onClose();
    } catch (e) {
      if (mounted.current) {
        const facts = errorFacts(e);
        setError(reportErrorMessage(facts.status, facts.code));
      }
      onRoomError(e);
    } finally {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <div
      className="qb-dialog-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={dialogRef} className="qb-dialog" role="dialog" aria-modal="true" aria-label="메시지 신고">
        <h2 className="qb-dialog__title">메시지 신고</h2>
        <p className="qb-dialog__desc">{message.sender_nickname}님의 메시지를 신고합니다. 사유를 선택해주세요.</p>
        <fieldset className="qb-dialog__reasons">
          <legend className="qb-dialog__legend">신고 사유</legend>
          {reportReasons.map((r) => (
            <label key={r.reason} className="qb-dialog__reason">
              <input
                type="radio"
                name="chat-report-reason"
                value={r.reason}
                checked={reason === r.reason}
                onChange={() => setReason(r.reason)}
              />
              {r.label}
            </label>
          ))}
        </fieldset>
        {error && (
          <p className="qb-dialog__error" role="alert">
            {error}
          </p>
        )}
        <div className="qb-dialog__actions">
          <button type="button" className="qb-dialog__cancel" onClick={onClose}>
            취소
          </button>
          <button type="button" className="qb-dialog__submit" disabled={busy} onClick={() => void submit()}>
            {busy ? '접수 중…' : '신고하기'}
          </button>
        </div>
      </div>
    </div>
  );
}
